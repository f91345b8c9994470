# What Debian's packaging helpers (dh_strip, dh_compress, dh_installdocs,
# dh_installchangelogs, dh_lintian) do to a package's files, done here to
# CPack's staging tree before it makes the Debian package (a pre-build
# script, packaging/CMakeLists.txt): the programs without the sections no
# one runs, the manual pages compressed, the changelog in Debian's form and
# the copyright file in place of CHANGELOG.md and LICENSE, and lintian's
# overrides with their reasons. `cmake --install` keeps the files as they are.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
set(here "${CMAKE_CURRENT_LIST_DIR}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# A package for every desktop: the icon as pictures too, not the SVG alone.
if(NOT EXISTS "${usr}/share/icons/hicolor/48x48/apps/${CPACK_PACKAGE_NAME}.png")
  message(FATAL_ERROR "The icon's PNG pictures are missing: install rsvg-convert "
                      "(Debian's librsvg2-bin: tools/install-deps.sh) and configure the build again")
endif()

# Stripped already; the compilers' names (.comment) and .note go as well.
# A script (the launcher) has nothing to strip.
file(GLOB programs "${usr}/bin/*" "${usr}/games/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_GOBBLA_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# -n: no name or time in the header, so the same pages make the same bytes.
file(GLOB_RECURSE pages "${usr}/share/man/*")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

execute_process(
  COMMAND awk -v package=${CPACK_PACKAGE_NAME} -v "maintainer=${CPACK_PACKAGE_CONTACT}"
              -f "${here}/changelog.awk" "${doc}/CHANGELOG.md"
  OUTPUT_FILE "${doc}/changelog"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9n "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${doc}/changelog.gz" PERMISSIONS ${readable})
file(REMOVE "${doc}/CHANGELOG.md" "${doc}/LICENSE")
file(COPY "${here}/copyright" DESTINATION "${doc}" FILE_PERMISSIONS ${readable})

set(overrides "${usr}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${here}/lintian-overrides" "${overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" PERMISSIONS ${readable})
file(CHMOD "${usr}/share/lintian" "${overrides}"
     PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
