# The end-to-end and pipe reliability tests alone, built for this system to drive another build's
# program (PREMIERS_END_TO_END_PROGRAM): a Windows build's premiers.exe, under wine. Included by
# tests/CMakeLists.txt for such a build (cmake/end_to_end_runner.cmake makes it).

set(PREMIERS_END_TO_END_WRAPPER "" CACHE STRING "Words put before that program to start it (wine)")
set(PREMIERS_END_TO_END_SYSTEM "" CACHE STRING "The system that program is built for: windows, or empty")
set(PREMIERS_END_TO_END_FIXTURE "" CACHE STRING
  "The ctest fixture those tests require, when the build that runs them has one (its wine server)")
add_library(premiers_program_driver STATIC program_driver.cpp)
target_link_libraries(premiers_program_driver PUBLIC premiers_test_support)
target_compile_definitions(premiers_program_driver PUBLIC PREMIERS_BINARY="${PREMIERS_END_TO_END_PROGRAM}")
premiers_test(transcript_tests end_to_end premiers_program_driver ${end_to_end_sources})
# This system's own program, to share a save file with the one driven.
target_compile_definitions(transcript_tests PRIVATE PREMIERS_NATIVE_BINARY="$<TARGET_FILE:premiers>")
add_dependencies(transcript_tests premiers)
premiers_test(reliability_tests reliability premiers_program_driver ${pipe_reliability_sources})
# gtest_discover_tests cannot give its tests a list such as an environment: they get it here,
# once found (its TEST_LIST, <target>_TESTS, names them).
set(environment
  "PREMIERS_TEST_WRAPPER=${PREMIERS_END_TO_END_WRAPPER}"
  "PREMIERS_TEST_SYSTEM=${PREMIERS_END_TO_END_SYSTEM}")
file(CONFIGURE OUTPUT end_to_end_environment.cmake @ONLY CONTENT [[
foreach(tests IN ITEMS transcript_tests_TESTS reliability_tests_TESTS)
  if(${tests})
    set_tests_properties(${${tests}} PROPERTIES ENVIRONMENT [==[@environment@]==])
    if(NOT "@PREMIERS_END_TO_END_FIXTURE@" STREQUAL "")
      set_tests_properties(${${tests}} PROPERTIES FIXTURES_REQUIRED @PREMIERS_END_TO_END_FIXTURE@)
    endif()
  endif()
endforeach()
]])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/end_to_end_environment.cmake)
