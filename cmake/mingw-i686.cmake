# Cross-compiles 32-bit Windows binaries with mingw-w64 and runs them under wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TUNARI_TRIPLET i686-w64-mingw32)
# The type library's system kind, and where widl finds stdole2.tlb of that kind.
set(TUNARI_WIDL_TARGET --win32)
set(TUNARI_WINE_WINDOWS_LIBS /usr/lib/i386-linux-gnu/wine/i386-windows)
set(TUNARI_WINEARCH win32)
set(TUNARI_WINE wine)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
