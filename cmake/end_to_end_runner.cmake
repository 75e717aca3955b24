# The end-to-end tests of a Windows build made on this system. They start the program through
# POSIX calls (fork, pipes), so a build for this system makes them, in end_to_end_runner under
# this folder (tests/runner_tests.cmake, PREMIERS_END_TO_END_PROGRAM), and they drive this build's
# premiers.exe under the emulator, wine. This build's ctest runs them with its own tests.
include(ExternalProject)

list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator_words)
set(runner ${CMAKE_CURRENT_BINARY_DIR}/end_to_end_runner)
ExternalProject_Add(end_to_end_runner
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${runner}
  CMAKE_CACHE_ARGS
    -DCMAKE_BUILD_TYPE:STRING=Release
    -DPREMIERS_WARNINGS_AS_ERRORS:BOOL=${PREMIERS_WARNINGS_AS_ERRORS}
    -DPREMIERS_END_TO_END_PROGRAM:FILEPATH=$<TARGET_FILE:premiers>
    -DPREMIERS_END_TO_END_WRAPPER:STRING=${emulator_words}
    -DPREMIERS_END_TO_END_SYSTEM:STRING=windows
    -DPREMIERS_END_TO_END_FIXTURE:STRING=${wine_fixture}
  # The tests' sources are this project's: built again whenever this build is.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# ctest takes the runner's tests in as a folder of this build's tests, once it is configured.
file(CONFIGURE OUTPUT end_to_end_tests.cmake @ONLY CONTENT [[
if(EXISTS "@runner@/CTestTestfile.cmake")
  subdirs("@runner@")
else()
  add_test(end_to_end_runner_NOT_BUILT "@runner@/not-built")
endif()
]])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/end_to_end_tests.cmake)
