# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE). cpack dates every entry of
# a package, the archive's own times included, from SOURCE_DATE_EPOCH: unless the caller gives one,
# it is the last commit's time here, so that every package made from one commit holds the same
# bytes, whenever and wherever it is made. A source archive made by git archive has no history: it
# carries that time in packaging/commit_time.txt, which git archive fills in.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(STRINGS "${CPACK_PREMIERS_SOURCE_DIR}/packaging/commit_time.txt" commit_time LIMIT_COUNT 1)
  if(NOT commit_time MATCHES "^[0-9]+$")
    # In a clone, the last commit of the project's own repository, not of a folder around it.
    execute_process(COMMAND git rev-parse --show-toplevel
      WORKING_DIRECTORY "${CPACK_PREMIERS_SOURCE_DIR}" OUTPUT_VARIABLE top_level
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    file(REAL_PATH "${CPACK_PREMIERS_SOURCE_DIR}" source_dir)
    if(status EQUAL 0 AND top_level AND EXISTS "${top_level}")
      file(REAL_PATH "${top_level}" top_level)
    endif()
    if(status EQUAL 0 AND top_level STREQUAL source_dir)
      execute_process(COMMAND git log -1 --format=%ct
        WORKING_DIRECTORY "${CPACK_PREMIERS_SOURCE_DIR}" OUTPUT_VARIABLE commit_time
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  else()
    message(WARNING "No commit to date the package from, and SOURCE_DATE_EPOCH is not set: "
      "the package records the time it was made, and differs from one made at another time")
  endif()
endif()
