/* Adds a CA certificate (a DER file) to the current user's Root store of this wine prefix
 * through the platform's certificate functions, as a user who trusts it would; the machine's
 * own trust store is never touched. Usage: trust_authority CA.der. Exit status 0 when added. */
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    static BYTE der[64 * 1024];
    FILE *file;
    size_t size;
    HCERTSTORE root;
    BOOL added;
    if (argc != 2 || !(file = fopen(argv[1], "rb")))
        return 2;
    size = fread(der, 1, sizeof der, file);
    fclose(file);
    root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (!root)
        return 1;
    added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, (DWORD)size,
                                             CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    CertCloseStore(root, 0);
    return added ? 0 : 1;
}
