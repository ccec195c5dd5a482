#!/usr/bin/env bash
# Brings a fresh Debian machine to a working state for building and testing TunariX:
# the i386 architecture, the cross toolchain, wine (32-bit) and the native test tools.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(wine wine32:i386 wine64 g++-mingw-w64-i686 mingw-w64-tools libwine-dev cmake
          googletest python3 lame twolame sox clang-14 libclang-rt-14-dev alsa-utils
          libasound2-plugins:i386 ninja-build ffmpeg mpg123
          nasm flac vorbis-tools opus-tools wavpack libavformat-dev libavcodec-dev libavutil-dev libswresample-dev)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    missing=("${packages[@]}")
else
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
fi

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
