# The fuzz targets (libFuzzer), built only in the fuzz configuration:
# clang, with everything instrumented for coverage and checked by the
# address and undefined-behaviour sanitizers. tools/fuzz.sh builds and runs
# them. Kept out of the test folders' glob: they are programs of their own.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
endif()

set(GOBBLA_FUZZ_TARGETS "")
function(gobbla_fuzz_target name)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE gobbla_flags)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(GOBBLA_FUZZ_TARGETS ${GOBBLA_FUZZ_TARGETS} ${name} PARENT_SCOPE)
endfunction()

gobbla_fuzz_target(fuzz_key_decoder)
target_link_libraries(fuzz_key_decoder PRIVATE gobbla_keyboard)
gobbla_fuzz_target(fuzz_key_script)
target_link_libraries(fuzz_key_script PRIVATE gobbla_script)
# The model alone.
gobbla_fuzz_target(fuzz_console_output)
target_link_libraries(fuzz_console_output PRIVATE gobbla_console_model)
gobbla_fuzz_target(fuzz_console_commands)
target_link_libraries(fuzz_console_commands PRIVATE gobbla_console gobbla_device gobbla_host_headless)
# Terminfo's parameter notation (host/terminfo/).
gobbla_fuzz_target(fuzz_parameters)
target_link_libraries(fuzz_parameters PRIVATE gobbla_terminfo)
gobbla_fuzz_target(fuzz_headless_options)
target_link_libraries(fuzz_headless_options PRIVATE gobbla_headless_options)
# The page's arguments: its key script read in one piece, as the runner's.
gobbla_fuzz_target(fuzz_page_options)
target_link_libraries(fuzz_page_options PRIVATE gobbla_options gobbla_script)
# The best-score file's reader, on a real file.
gobbla_fuzz_target(fuzz_best_score)
target_link_libraries(fuzz_best_score PRIVATE gobbla_best_score)
# The hall of fame's checks, where the hall is built: a player's name, and
# a recording's digest and end mark.
if(TARGET gobbla_hall_checks)
  gobbla_fuzz_target(fuzz_hall_names)
  target_link_libraries(fuzz_hall_names PRIVATE gobbla_hall_checks)
  gobbla_fuzz_target(fuzz_hall_digest)
  target_link_libraries(fuzz_hall_digest PRIVATE gobbla_hall_checks gobbla_script)
endif()

add_custom_target(fuzz_targets DEPENDS ${GOBBLA_FUZZ_TARGETS})
