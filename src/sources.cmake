# The program's sources, for the program, the tests, the benchmarks and the fuzzers: sets
# premiers_sources (paths from src/, main.cpp apart) and premiers_definitions. Reads
# premiers_x86_variants from cmake/processor_variants.cmake, included before.

set(premiers_sources
  prime_list.cpp
  dialogue/dialogue.cpp
  search/prime_search.cpp
  search/prime_finder.cpp
  search/batch_handover.cpp
  search/found_batch.cpp
  search/sieve/block_sieve.cpp
  search/sieve/first_primes_path.cpp
  search/sieve/wheel_sieve.cpp
  search/sieve/pre_sieve.cpp
  search/text/decimal_text.cpp
  search/text/decimal_digits.cpp
  search/variants/bit_count.cpp
  save_file/save_file.cpp
  save_file/save_file_parser.cpp
  save_file/file_loading.cpp)
if(premiers_x86_variants)
  list(APPEND premiers_sources
    search/sieve/pre_sieve_x86.cpp
    search/sieve/wheel_bytes_x86.cpp
    search/text/decimal_text_x86.cpp
    search/variants/processor_features_x86.cpp
    search/variants/bit_count_x86.cpp)
else()
  list(APPEND premiers_sources search/variants/processor_features_portable.cpp)
endif()
set(premiers_definitions ${premiers_variant_definitions})
# The operating system's calls, all in platform/: the rules both systems share, then Windows' or
# POSIX's own calls.
if(WIN32)
  set(premiers_platform windows)
else()
  set(premiers_platform posix)
endif()
list(APPEND premiers_sources platform/file.cpp)
foreach(part file memory_pages start_up stop_signals)
  list(APPEND premiers_sources platform/${part}_${premiers_platform}.cpp)
endforeach()
list(TRANSFORM premiers_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
# The text's loops take a word's first eight bit places out one by one without a branch: GCC
# gathers those eight into a vector register, which takes more instructions than the stores it
# saves (2.8 more a prime in the silent run to 10^8, counted by callgrind).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(
    ${CMAKE_CURRENT_LIST_DIR}/search/text/decimal_text.cpp ${CMAKE_CURRENT_LIST_DIR}/search/text/decimal_text_x86.cpp
    PROPERTIES COMPILE_OPTIONS -fno-tree-slp-vectorize)
endif()
