# What `cpack` puts in the Debian package premiers_<version>_<architecture>.deb besides the program
# and its manual page: the copyright file made from LICENSE, the changelog made from CHANGELOG.md,
# lintian's overrides, and the control fields. Dated from the last commit, cpack gives the same
# bytes every time: the files made here depend on their sources alone.

find_program(PREMIERS_GZIP gzip REQUIRED)
set(package_files ${PROJECT_BINARY_DIR}/package)
set(package_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# Without the original name and time (-n), the compressed bytes depend on the content alone.
function(premiers_gzip source target)
  execute_process(COMMAND ${PREMIERS_GZIP} -9n -c ${source} OUTPUT_FILE ${target}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(PREMIERS_MAINTAINER "Seed 07ef8ac1 maintainers <maintainers@users.noreply.c-seed-07ef8ac1.example>"
    CACHE STRING "Maintainer field of the Debian package")

# Debian's machine-readable copyright format, in which MIT's license is called Expat.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\" followed by its terms")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_terms)
# The format's continuation lines start with a space, and an empty one is written " .".
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms "${license_terms}")
file(CONFIGURE OUTPUT ${package_files}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@

Files: *
Copyright: @copyright_holder@
License: Expat
 @license_terms@
")

execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_NAME} "${PREMIERS_MAINTAINER}"
  OUTPUT_FILE ${package_files}/changelog COMMAND_ERROR_IS_FATAL ANY)
file(READ ${package_files}/changelog changelog)
if(NOT changelog MATCHES "^${PROJECT_NAME} \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest section is version ${CMAKE_MATCH_1}, not ${PROJECT_VERSION}")
endif()
premiers_gzip(${package_files}/changelog ${package_files}/changelog.gz)
premiers_gzip(${PROJECT_BINARY_DIR}/premiers.1 ${package_files}/premiers.1.gz)

# cmake's stripping keeps the compiler's .comment and .note sections, which Debian's own removes.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/premiers\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${package_files}/premiers.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_files}/copyright ${package_files}/changelog.gz DESTINATION ${package_doc})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "${PREMIERS_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive prime generator with a save file, in French")
# One line of the package's long description per line here.
set(CPACK_PACKAGE_DESCRIPTION [[
premiers finds the prime numbers in increasing order, up to a chosen limit or
up to 4294967295, and writes each one to a save file that it can resume later.
Its dialogue is in French, answered at the console or through a pipe.
The save file is written in whole lines and locked while in use; after an
interruption or a failed write, resuming goes on where the file stops.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
