#include "memory_pages.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void map_pages_ahead(void* begin, std::size_t bytes)
{
// A Linux request (its headers from 5.14 on): elsewhere each page is mapped when first written.
#if defined(MADV_POPULATE_WRITE)
    // Only the pages wholly inside the range: the others may hold what another buffer needs, and
    // they are mapped already whenever that one was written.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (first < end) {
        // Fails on kernels before 5.14, which then map each page as it is first written.
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
#else
    (void)begin;
    (void)bytes;
#endif
}
