# What both toolchain files share, for the target TUNARI_TRIPLET they set before including it:
# the cross compilers of that target, and where its libraries and headers are found.
set(CMAKE_SYSTEM_NAME Windows)

# The posix-thread variants: the win32-thread ones lack std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${TUNARI_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUNARI_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TUNARI_TRIPLET}-windres)
set(TUNARI_WIDL ${TUNARI_TRIPLET}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${TUNARI_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
