#include "prime_list_memory.hpp"

#include <sys/mman.h>

void reserve_prime_list(std::vector<std::uint32_t>& prime_list, std::size_t count)
{
    if (prime_list.capacity() - prime_list.size() >= count) {
        return;
    }
    prime_list.reserve(prime_list.size() + count);
    constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(prime_list.data());
    const std::uintptr_t end = begin + prime_list.capacity() * sizeof(std::uint32_t);
    const std::uintptr_t aligned_begin = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t aligned_end = end & ~(huge_page - 1);
    if (aligned_begin < aligned_end) {
        ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
    }
}
