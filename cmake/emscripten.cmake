# The browser build (preset "web"): emscripten's own toolchain, wherever the
# system put it (Debian: /usr/share/emscripten), found through em-config.
#
# emcc runs its JavaScript optimiser on the machine's node, which needs to be
# told where Debian keeps acorn; every link goes through env to say so.
find_program(GOBBLA_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${GOBBLA_EM_CONFIG} EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE GOBBLA_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${GOBBLA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten not found (em-config EMSCRIPTEN_ROOT): install emscripten")
endif()
include(${GOBBLA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()
# Nothing of the build machine's: pkg-config would offer its ncursesw.
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig ON)
