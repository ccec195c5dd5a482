#!/usr/bin/env bash
# Brings a fresh Debian machine to a working state for building and testing TunariX:
# the i386 architecture, the cross toolchains (32-bit and 64-bit), wine (both), what the
# third-party step needs to fetch and build the pinned libraries (third_party/build.sh tools),
# the native test tools and the native builds of those libraries for the sanitizer build and
# the fuzzers (-dev packages). wine's Schannel does its TLS through GnuTLS, which wine only
# recommends (so a set-up without recommends lacks it): libgnutls30:i386 for 32-bit programs,
# libgnutls30:amd64 for 64-bit ones. openssl makes the tests' certificates.
# Idempotent: packages already present are left alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

read -r -a third_party_tools <<<"$("$root/third_party/build.sh" tools)"
packages=(wine wine32:i386 wine64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools libwine-dev cmake
          googletest python3 lame twolame sox clang-14 libclang-rt-14-dev alsa-utils
          libasound2-plugins:i386 ninja-build ffmpeg mpg123 libmpg123-dev "${third_party_tools[@]}"
          pkg-config flac vorbis-tools opus-tools wavpack libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
          libgnutls30:i386 libgnutls30:amd64 openssl)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    missing=("${packages[@]}")
else
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests' TLS stations are named "localhost" (their certificates' name). A minimal Debian
# root comes without /etc/hosts, where that name would not resolve: give it the standard line.
if ! getent hosts localhost >/dev/null; then
    echo "127.0.0.1 localhost" | $SUDO tee -a /etc/hosts >/dev/null
fi
