# Cross-compiles for 64-bit Windows with Debian's mingw-w64, posix-threads variant
# (its libstdc++ has std::thread and std::jthread; the win32-threads one does not).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${TA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run through Wine's loader; CTest uses this for every add_test.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
