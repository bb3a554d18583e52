# Cross-compiles for 64-bit Windows with mingw-w64 (the posix thread model:
# the win32 one lacks std::mutex and std::thread) and runs the results
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PP_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${PP_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PP_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libstdc++/libgcc/winpthread DLLs to
# find at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine through cmake/mingw-wine-run.sh: it finds the 64-bit
# loader (Debian's /usr/bin/wine is a wrapper that looks for a 32-bit Wine
# first), silences Wine's own messages and gives tests that set no
# WINEPREFIX a prefix of the build tree's own instead of ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /bin/sh ${CMAKE_CURRENT_LIST_DIR}/mingw-wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix-shared)
