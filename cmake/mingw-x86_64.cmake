# Cross-compiles 64-bit Windows binaries with mingw-w64 and runs them under wine, in a 64-bit
# (WoW64) prefix.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TUNARI_TRIPLET x86_64-w64-mingw32)
# The type library's system kind, and where widl finds stdole2.tlb of that kind.
set(TUNARI_WIDL_TARGET --win64)
set(TUNARI_WINE_WINDOWS_LIBS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(TUNARI_WINEARCH win64)
# In a 64-bit prefix plain "wine" starts the 32-bit twin of a builtin program such as regsvr32
# or cscript; the 64-bit loader starts the 64-bit one (and runs 32-bit programs too).
set(TUNARI_WINE /usr/lib/wine/wine64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
