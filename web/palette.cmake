# Makes a file of the site from a template with the console's 16 colours of
# the table put in: @CONSOLE_COLOURS@, one custom property a colour
# (--console-N); @CONSOLE_CLASSES@, a class a colour for text and one for
# backgrounds (.console-fg-N, .console-bg-N); @CONSOLE_N@, colour N itself.
#   cmake -DTABLE=palette.txt -DTEMPLATE=palette.css.in -DOUT=palette.css -P palette.cmake
file(STRINGS ${TABLE} lines)
set(CONSOLE_COLOURS "")
set(CONSOLE_CLASSES "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+) (#[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])$")
    message(FATAL_ERROR "${TABLE}: not a colour: \"${line}\"")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL count)
    message(FATAL_ERROR "${TABLE}: colour ${CMAKE_MATCH_1} where ${count} was due")
  endif()
  string(APPEND CONSOLE_COLOURS "  --console-${CMAKE_MATCH_1}: ${CMAKE_MATCH_2};\n")
  string(APPEND CONSOLE_CLASSES ".console-fg-${CMAKE_MATCH_1} { color: var(--console-${CMAKE_MATCH_1}); }\n"
    ".console-bg-${CMAKE_MATCH_1} { background: var(--console-${CMAKE_MATCH_1}); }\n")
  set(CONSOLE_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  math(EXPR count "${count} + 1")
endforeach()
if(NOT count EQUAL 16)
  message(FATAL_ERROR "${TABLE}: ${count} colours, not 16")
endif()
configure_file(${TEMPLATE} ${OUT} @ONLY)
