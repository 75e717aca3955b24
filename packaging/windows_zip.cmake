# What `cpack` puts in the zip premiers-<version>-win64.zip, for Windows users: premiers.exe, the
# license and LISEZMOI.txt, a short guide in French. Windows' own programs read text in CR LF
# lines, and open a file by its extension: the two texts get both.

set(package_files ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/packaging/LISEZMOI.txt.in ${package_files}/LISEZMOI.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${package_files}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${package_files}/LISEZMOI.txt ${package_files}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
# Its files at the top of the zip: Windows' "Extract all" makes the folder, named after the zip.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
