# The tests of a build for this kind of system (Linux and other POSIX systems), native or cross-built
# and run under qemu-user. Included by tests/CMakeLists.txt.

# Helpers of the tests that start the real program: pipes, pseudo-terminals, other users.
add_library(premiers_program_driver STATIC program_driver.cpp terminal_session.cpp)
target_link_libraries(premiers_program_driver PUBLIC premiers_test_support util)
target_compile_definitions(premiers_program_driver PUBLIC PREMIERS_BINARY="$<TARGET_FILE:premiers>")
add_dependencies(premiers_program_driver premiers)

premiers_test(unit_tests unit premiers_test_support ${unit_sources})

# The real binary driven through pipes: console and save file compared byte for byte.
premiers_test(transcript_tests end_to_end premiers_program_driver ${end_to_end_sources})

# The real binary driven through a pseudo-terminal, with signals and damaged surroundings.
premiers_test(terminal_tests terminal premiers_program_driver
  terminal_test.cpp)
premiers_test(reliability_tests reliability premiers_program_driver
  interruption_test.cpp
  machine_limits_test.cpp
  disk_space_test.cpp
  ${pipe_reliability_sources})

# Preloaded into the program to make one chosen allocation fail.
add_library(failing_allocation MODULE failing_allocation.cpp)
target_compile_definitions(reliability_tests PRIVATE
  PREMIERS_FAILING_ALLOCATION_LIBRARY="$<TARGET_FILE:failing_allocation>")
add_dependencies(reliability_tests failing_allocation)

# What a user installs: the manual page, and the Debian package made by cpack from this build.
# A sanitized build is not what a package ships, and carries no hardening: no package from it.
add_test(NAME manual_page COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/manual_page_test.sh
  ${PROJECT_BINARY_DIR}/premiers.1 ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_tests_properties(manual_page PROPERTIES LABELS packaging)
if(NOT PREMIERS_SANITIZE AND NOT PREMIERS_THREAD_SANITIZER)
  # Each preset builds in build/NAME: the test builds that preset again.
  get_filename_component(build_preset ${PROJECT_BINARY_DIR} NAME)
  add_test(NAME debian_package COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/debian_package_test.sh
    ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR} ${build_preset})
  set_tests_properties(debian_package PROPERTIES LABELS packaging TIMEOUT 900)
endif()

# The source archive a release publishes, the same whoever makes it (skipped outside a clone).
add_test(NAME source_archive COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/source_archive_test.sh
  ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(source_archive PROPERTIES LABELS packaging SKIP_RETURN_CODE 77)

# scripts/release.sh refusing at once where it cannot make a release.
add_test(NAME release_checks COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release_checks_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(release_checks PROPERTIES LABELS packaging)

# What installs the build's packages, waiting while another package manager holds its locks. It
# takes the machine's own locks for over a minute: a label of its own, which every test preset
# leaves out but the installer preset, run once by .ci/run.
add_executable(hold_record_lock hold_record_lock.cpp)
add_test(NAME install_packages COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_packages_test.sh
  ${PROJECT_SOURCE_DIR}/scripts/install_packages.sh $<TARGET_FILE:hold_record_lock>)
set_tests_properties(install_packages PROPERTIES LABELS installer SKIP_RETURN_CODE 77 TIMEOUT 600)

# The layout of the code, as .clang-format gives it (skipped without clang-format 14).
add_test(NAME format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/format_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(format PROPERTIES LABELS format SKIP_RETURN_CODE 77)
