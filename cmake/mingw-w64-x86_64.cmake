# Cross-build for 64-bit Windows with Debian's MinGW-w64 compilers of the posix
# thread model (std::thread, std::mutex over winpthreads). The program is linked
# statically, so tidlist.exe needs no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIDLIST_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIDLIST_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIDLIST_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TIDLIST_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TIDLIST_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
