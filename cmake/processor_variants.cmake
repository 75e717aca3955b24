# Whether the program's variants for particular processors are built: sets premiers_x86_variants.
include(CheckCXXSourceCompiles)

option(PREMIERS_MULTIARCH "Build the variants for particular processors beside the portable code" ON)

# The x86-64 variants need a compiler that takes the target attributes and the AVX-512 intrinsics.
set(premiers_x86_variants OFF)
if(PREMIERS_MULTIARCH AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  check_cxx_source_compiles([[
    #include <immintrin.h>
    __attribute__((target("avx512f,avx512bw,avx512vbmi2"))) __m512i compress(__m512i a, __mmask32 m)
    {
        return _mm512_maskz_compress_epi16(m, a);
    }
    __attribute__((target("popcnt"))) int count(unsigned long long x) { return __builtin_popcountll(x); }
    int main() { return __builtin_cpu_supports("avx2") ? count(3) : 0; }
  ]] PREMIERS_COMPILER_HAS_X86_VARIANTS)
  set(premiers_x86_variants ${PREMIERS_COMPILER_HAS_X86_VARIANTS})
endif()
