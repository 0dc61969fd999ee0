# Cross toolchain for the 32-bit Windows module: Debian's mingw-w64 compilers
# (POSIX thread model, DWARF-2 unwinding).
# - SSE2 arithmetic for every float, so that single-precision chains round as
#   on x86-64 instead of in x87 extended precision.
# - Stack realignment: 32-bit Windows guarantees only 4-byte stack alignment
#   at a call, so every function that keeps 16-, 32- or 64-byte vector values
#   on the stack realigns it in its prologue (Debian's compiler does this by
#   default; stated here so that another build of the compiler does too).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KORVEX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVEX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KORVEX_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVEX_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")

set(CMAKE_FIND_ROOT_PATH /usr/${KORVEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
