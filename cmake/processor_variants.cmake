# Which of the program's variants for particular processors are built. One check per instruction
# set, so that a compiler without one set's intrinsics still builds the variants of the others.
# Sets premiers_x86_variants (any x86-64 variant built) and premiers_variant_definitions
# (PREMIERS_<SET>_VARIANTS=0 or 1 for each set).
include(CheckCXXSourceCompiles)

option(PREMIERS_MULTIARCH "Build the variants for particular processors beside the portable code" ON)

set(premiers_x86_variants OFF)
set(premiers_variant_definitions)

# premiers_check_instruction_set(SET FEATURE CODE): whether the compiler takes CODE, which defines
# int use_set(int) with the set's target attribute, and tells at run time whether the processor
# has FEATURE.
function(premiers_check_instruction_set set feature code)
  string(TOUPPER ${set} upper)
  set(found OFF)
  if(PREMIERS_MULTIARCH AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    check_cxx_source_compiles("
      ${code}
      int main(int count, char**) { return __builtin_cpu_supports(\"${feature}\") ? use_set(count) : 0; }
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

premiers_check_instruction_set(popcnt popcnt [[
  __attribute__((target("popcnt"))) int use_set(int x) { return __builtin_popcountll(static_cast<unsigned>(x)); }
]])
premiers_check_instruction_set(avx2 avx2 [[
  __attribute__((target("avx2"))) int use_set(int x) { return x + 1; }
]])
premiers_check_instruction_set(avx512f avx512f [[
  __attribute__((target("avx512f"))) int use_set(int x) { return x + 1; }
]])
premiers_check_instruction_set(avx512_compress avx512vbmi2 [[
  #include <immintrin.h>
  __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) int use_set(int x)
  {
      const __m512i compressed = _mm512_maskz_compress_epi16(static_cast<__mmask32>(x), _mm512_set1_epi16(1));
      return _mm512_reduce_add_epi32(compressed);
  }
]])
