# The tests of a Windows build. Included by tests/CMakeLists.txt when the build is for Windows.

# Built for Windows, run under wine when cross-compiled (the toolchain's emulator). Left out: the
# POSIX halves of the save file's and the platform's tests (named pipes, /dev devices, file size
# limits, writes past a lock that POSIX systems do not enforce, other processes' record locks),
# and every test that starts the program (fork, pipes, pseudo-terminals, signals, LD_PRELOAD,
# mounts, setuid): of those, the end-to-end tests drive this build's program from a build for
# this system.
list(REMOVE_ITEM unit_sources save_file_posix_test.cpp platform_file_posix_test.cpp memory_pages_posix_test.cpp)
premiers_test(unit_tests unit premiers_test_support ${unit_sources})
if(CMAKE_CROSSCOMPILING)
  include(${PROJECT_SOURCE_DIR}/cmake/end_to_end_runner.cmake)
  # What a Windows user downloads: the zip made by cpack from this build, its program run under wine.
  add_test(NAME windows_zip COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_zip_test.sh
    ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION} ${CMAKE_OBJDUMP} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows_zip PROPERTIES LABELS packaging FIXTURES_REQUIRED "${wine_fixture}")
  # The zip a release publishes holds the bytes of this one, made in another folder at another time.
  add_test(NAME windows_zip_same_bytes COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_zip_same_bytes_test.sh
    ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR})
  set_tests_properties(windows_zip_same_bytes PROPERTIES LABELS packaging TIMEOUT 900)
endif()
