#!/usr/bin/env bash
# Makes the certificates of the tests' TLS station server with the openssl CLI: a test CA
# (which the tests add to the wine prefix's current-user Root store, never to the machine's),
# another CA nobody trusts, and one server certificate per shape:
#   trusted.pem       localhost, issued by the test CA
#   self-signed.pem   localhost, issued by itself
#   expired.pem       localhost, issued by the test CA, valid only in January 2020
#   wrong-name.pem    elsewhere.test, issued by the test CA
#   unknown-issuer.pem localhost, issued by the other CA (which is not sent)
# each with its key NAME.key; the test CA also as ca.der. Usage: tls_certificates.sh OUTPUT_DIR.
# Files already made are kept.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
[ -s expired.pem ] && exit 0

authority() { # NAME SUBJECT
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout "$1.key" -out "$1.pem" -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
extensions() { # HOST
    printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n' "$1"
}
request() { # NAME HOST
    openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
}
issued() { # NAME HOST CA
    request "$1" "$2"
    openssl x509 -req -sha256 -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 825 \
        -extfile <(extensions "$2") -out "$1.pem" 2>/dev/null
}

authority ca "TunariX Test CA"
authority other-ca "TunariX Unknown CA"
openssl x509 -in ca.pem -outform der -out ca.der
issued trusted localhost ca
issued wrong-name elsewhere.test ca
issued unknown-issuer localhost other-ca
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 825 -keyout self-signed.key -out self-signed.pem \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" -addext "extendedKeyUsage=serverAuth" 2>/dev/null

# A validity in the past needs openssl's CA command and its small database.
request expired localhost
: >index.txt
echo 1000 >serial
cat >ca.cnf <<'EOF'
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
EOF
openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem \
    -startdate 20200101000000Z -enddate 20200201000000Z -extfile <(extensions localhost) 2>/dev/null
