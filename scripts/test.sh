#!/usr/bin/env bash
# One command from a fresh Debian machine to a full test run: installs what is missing,
# configures and builds everything, then runs every test under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
"$root/scripts/ctest-wine.sh" "$build" "$@"
