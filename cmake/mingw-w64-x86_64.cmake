# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the
# posix-threads variant, g++-mingw-w64-x86-64-posix). Programs are linked
# statically, so they need no DLL beyond the system's own.
#
# Tests run under Wine: CTest starts each Windows program through the
# emulator. GOBBLA_WINEPREFIX names the Wine prefix to use (default: one
# inside the build folder), so a test run never touches the user's ~/.wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GOBBLA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GOBBLA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GOBBLA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GOBBLA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GOBBLA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT GOBBLA_WINEPREFIX)
  set(GOBBLA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(GOBBLA_WINEPREFIX ${GOBBLA_WINEPREFIX} CACHE PATH "Wine prefix for running the Windows tests")
# Through tools/wine-run.sh, which starts Wine's server and services apart
# from the test's own output.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${GOBBLA_WINEPREFIX} sh ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
