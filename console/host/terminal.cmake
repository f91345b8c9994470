# The terminal host (ncursesw's terminfo) and its key decoder.

# The decoder is pure, so its tests need no terminal library.
add_library(gobbla_key_decoder STATIC ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp)

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(NCURSESW IMPORTED_TARGET ncursesw)
endif()
if(NCURSESW_FOUND)
  set(GOBBLA_CURSES_TARGET PkgConfig::NCURSESW)
else()
  set(CURSES_NEED_WIDE TRUE)
  find_package(Curses)
  if(CURSES_FOUND)
    add_library(gobbla_curses INTERFACE)
    target_include_directories(gobbla_curses INTERFACE ${CURSES_INCLUDE_DIRS})
    target_link_libraries(gobbla_curses INTERFACE ${CURSES_LIBRARIES})
    set(GOBBLA_CURSES_TARGET gobbla_curses)
  endif()
endif()

if(GOBBLA_CURSES_TARGET)
  add_library(gobbla_terminal_host STATIC ${CMAKE_CURRENT_LIST_DIR}/terminal_host.cpp)
  target_link_libraries(gobbla_terminal_host PUBLIC gobbla_console gobbla_key_decoder
                        PRIVATE ${GOBBLA_CURSES_TARGET})
  if(TARGET gobbla_tones)
    target_link_libraries(gobbla_terminal_host PRIVATE gobbla_tones)
    target_compile_definitions(gobbla_terminal_host PRIVATE GOBBLA_HAVE_TONES=1)
  endif()
else()
  message(STATUS "ncursesw not found (libncurses-dev): the terminal program gobbla is not built")
endif()
