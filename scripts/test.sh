#!/usr/bin/env bash
# One command from a fresh Debian machine to a full test run: installs what is missing,
# checks that includes run down the layers, builds the native sanitizer build of the plain
# engine logic and runs its tests and fuzzers, then configures and builds everything for
# Windows and runs every test under wine.
# Extra arguments go to the wine ctest run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/check-layers.py" "$root"

native_status=0
"$root/scripts/test-native.sh" || native_status=$?

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
wine_status=0
"$root/scripts/ctest-wine.sh" "$build" "$@" || wine_status=$?

[ "$native_status" -eq 0 ] || echo "native sanitizer tests or fuzzers failed" >&2
[ "$native_status" -eq 0 ] && [ "$wine_status" -eq 0 ]
