# Which of the program's variants for particular processors are built. One check per instruction
# set, so that a compiler without one set's intrinsics still builds the variants of the others.
# Sets premiers_x86_variants (any x86-64 variant built) and premiers_variant_definitions
# (PREMIERS_<SET>_VARIANTS=0 or 1 for each set).
include(CheckCXXSourceCompiles)

option(PREMIERS_MULTIARCH "Build the variants for particular processors beside the portable code" ON)

set(premiers_x86_variants OFF)
set(premiers_variant_definitions)

# What each set needs of the processor is said once, in the program's sources: the features its
# variants' target attribute lists.
set(premiers_instruction_sets_header ${CMAKE_CURRENT_LIST_DIR}/../src/search/variants/instruction_sets.hpp)

# premiers_check_instruction_set(SET CODE): whether the compiler takes CODE, which defines int
# use_set(int) with the set's target attribute (PREMIERS_<SET>_TARGET), and tells at run time
# whether the processor has each of the set's features.
function(premiers_check_instruction_set set code)
  string(TOUPPER ${set} upper)
  set(found OFF)
  if(PREMIERS_MULTIARCH AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    file(STRINGS ${premiers_instruction_sets_header} target_line REGEX "^#define PREMIERS_${upper}_TARGET ")
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" features "${target_line}")
    string(REPLACE "," ";" features "${features}")
    set(processor_has "1")
    foreach(feature ${features})
      string(APPEND processor_has " && __builtin_cpu_supports(\"${feature}\")")
    endforeach()
    check_cxx_source_compiles("
      #include \"${premiers_instruction_sets_header}\"
      ${code}
      int main(int count, char**) { return ${processor_has} ? use_set(count) : 0; }
    " PREMIERS_COMPILER_HAS_${upper})
    set(found ${PREMIERS_COMPILER_HAS_${upper}})
  endif()
  if(found)
    set(premiers_x86_variants ON PARENT_SCOPE)
    list(APPEND premiers_variant_definitions PREMIERS_${upper}_VARIANTS=1)
  else()
    list(APPEND premiers_variant_definitions PREMIERS_${upper}_VARIANTS=0)
  endif()
  set(premiers_variant_definitions ${premiers_variant_definitions} PARENT_SCOPE)
endfunction()

premiers_check_instruction_set(popcnt [[
  __attribute__((target(PREMIERS_POPCNT_TARGET))) int use_set(int x) { return __builtin_popcountll(static_cast<unsigned>(x)); }
]])
premiers_check_instruction_set(bmi2 [[
  #include <immintrin.h>
  __attribute__((target(PREMIERS_BMI2_TARGET))) int use_set(int x) { return static_cast<int>(_pdep_u64(static_cast<unsigned>(x), 5)); }
]])
premiers_check_instruction_set(avx2 [[
  __attribute__((target(PREMIERS_AVX2_TARGET))) int use_set(int x) { return x + 1; }
]])
premiers_check_instruction_set(avx512f [[
  __attribute__((target(PREMIERS_AVX512F_TARGET))) int use_set(int x) { return x + 1; }
]])
premiers_check_instruction_set(avx512_compress [[
  #include <immintrin.h>
  __attribute__((target(PREMIERS_AVX512_COMPRESS_TARGET))) int use_set(int x)
  {
      const __m512i compressed = _mm512_maskz_compress_epi16(static_cast<__mmask32>(x), _mm512_set1_epi16(1));
      return _mm512_reduce_add_epi32(compressed);
  }
]])
