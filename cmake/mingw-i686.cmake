# Cross-compiles 32-bit Windows binaries with mingw-w64 and runs them under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The posix-thread variants: the win32-thread ones lack std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(TUNARI_TRIPLET i686-w64-mingw32)
set(TUNARI_WIDL i686-w64-mingw32-widl)
set(TUNARI_WIDL_TARGET --win32)
set(TUNARI_WINE_WINDOWS_LIBS /usr/lib/i386-linux-gnu/wine/i386-windows)
set(TUNARI_WINEARCH win32)
set(TUNARI_WINE wine)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
