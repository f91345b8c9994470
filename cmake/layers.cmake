# The layers, enforced by the include path.
#
# No library puts the source tree on anyone's include path. Instead each
# library names its headers: the public ones, which its users may include,
# and its internal ones, for its own sources alone. Both are laid out under
# the build tree at their paths in the source tree (as links to the real
# files), so that `#include "device/console_model.h"` reads the same
# everywhere, and a file finds only the headers of the libraries it links.
# A forbidden include is then a missing file, and the build stops there
# (tests/layers shows it for each rule of docs/architecture.md).

# gobbla_headers(TARGET [PUBLIC header...] [INTERNAL header...])
#   headers: paths relative to the current source folder.
function(gobbla_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;INTERNAL")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gobbla_headers(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_target_property(type ${target} TYPE)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  # Made afresh at every configure: a header no longer listed is gone.
  file(REMOVE_RECURSE ${root})
  foreach(kind PUBLIC INTERNAL)
    set(dir ${root}/${kind})
    file(MAKE_DIRECTORY ${dir})
    foreach(header IN LISTS arg_${kind})
      set(from ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      if(NOT EXISTS ${from})
        message(FATAL_ERROR "gobbla_headers(${target}): no header ${folder}/${header}")
      endif()
      set(to ${dir}/${folder}/${header})
      get_filename_component(toFolder ${to} DIRECTORY)
      file(MAKE_DIRECTORY ${toFolder})
      file(CREATE_LINK ${from} ${to} SYMBOLIC)
    endforeach()
  endforeach()
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root}/PUBLIC)
  else()
    target_include_directories(${target} PUBLIC ${root}/PUBLIC PRIVATE ${root}/INTERNAL)
  endif()
endfunction()

# gobbla_room_include_dirs(TARGET OUT)
#   Sets OUT to every folder a source of TARGET finds headers in: its own
#   (public and internal) and the public ones of whatever it links, however
#   deep. For tests/layers, which compiles probes as if they were TARGET's.
function(gobbla_room_include_dirs target out)
  set(dirs "")
  get_target_property(own ${target} INCLUDE_DIRECTORIES)
  if(own)
    list(APPEND dirs ${own})
  endif()
  get_target_property(linked ${target} LINK_LIBRARIES)
  set(seen "")
  set(queue "")
  if(linked)
    set(queue ${linked})
  endif()
  while(queue)
    list(POP_FRONT queue lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(public ${lib} INTERFACE_INCLUDE_DIRECTORIES)
    if(public)
      list(APPEND dirs ${public})
    endif()
    get_target_property(further ${lib} INTERFACE_LINK_LIBRARIES)
    if(further)
      list(APPEND queue ${further})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()
