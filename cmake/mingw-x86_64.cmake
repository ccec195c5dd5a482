# Cross-compiles 64-bit Windows binaries with mingw-w64 and runs them under wine, in a 64-bit
# (WoW64) prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix-thread variants: the win32-thread ones lack std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(TUNARI_TRIPLET x86_64-w64-mingw32)
set(TUNARI_WIDL x86_64-w64-mingw32-widl)
set(TUNARI_WIDL_TARGET --win64)
set(TUNARI_WINE_WINDOWS_LIBS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(TUNARI_WINEARCH win64)
# In a 64-bit prefix plain "wine" starts the 32-bit twin of a builtin program such as regsvr32
# or cscript; the 64-bit loader starts the 64-bit one (and runs 32-bit programs too).
set(TUNARI_WINE /usr/lib/wine/wine64)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
