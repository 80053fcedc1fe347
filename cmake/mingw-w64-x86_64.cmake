# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (packages
# g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64). The posix flavour
# of the compilers has std::thread and std::mutex (winpthreads). Programs
# are linked fully static: they run on a bare Windows (and under Wine)
# without libstdc++-6.dll, libgcc_s or libwinpthread-1.dll beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_mingw}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_mingw}-windres REQUIRED)

# Headers and libraries from the MinGW sysroot only, never the build
# machine's /usr/include or /usr/lib; programs (code generators, the
# emulator) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest (and gtest_discover_tests) run the .exe files under Wine when it is
# there. Debian keeps the 64-bit loader out of PATH; /usr/bin/wine would
# look for a 32-bit Wine first and complain it is missing.
find_program(NRFLASH_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NRFLASH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NRFLASH_WINE})
endif()
