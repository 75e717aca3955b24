// The combining of the sieve's patterns for x86-64 processors with 256- or 512-bit registers.

#include "sieve_pattern_windows.hpp"

__attribute__((target("avx512f"))) void lay_windows_avx512f(const pattern_windows& windows,
                                                            std::span<std::uint64_t> standing)
{
    combine_windows(windows, standing);
}

__attribute__((target("avx2"))) void lay_windows_avx2(const pattern_windows& windows, std::span<std::uint64_t> standing)
{
    combine_windows(windows, standing);
}
