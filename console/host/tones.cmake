# The tone player behind Beep on the terminal host: ALSA when its headers are
# there, otherwise silent waits of the same length.
add_library(gobbla_tones STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tone_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tone_synth.cpp
)
find_package(ALSA)
if(ALSA_FOUND)
  target_link_libraries(gobbla_tones PRIVATE ALSA::ALSA)
  # Public, so that tests know whether there is a sound path to check.
  target_compile_definitions(gobbla_tones PUBLIC GOBBLA_HAVE_ALSA=1)
else()
  message(STATUS "ALSA not found (libasound2-dev): tones are silent waits of the same length")
  target_compile_definitions(gobbla_tones PUBLIC GOBBLA_HAVE_ALSA=0)
endif()
