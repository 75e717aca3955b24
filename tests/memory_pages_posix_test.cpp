// What mapping pages ahead does where the system can be asked (Linux from 5.14 on): the pages
// wholly inside the range are resident at once, and the pages it only touches are left alone.

#include "platform/memory_pages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh anonymous mapping, none of its pages resident yet, unmapped when the object ends.
struct fresh_pages {
    std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t count;
    char* start;

    explicit fresh_pages(std::size_t pages)
        : count(pages), start(static_cast<char*>(
                            ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~fresh_pages()
    {
        if (start != MAP_FAILED) {
            ::munmap(start, count * page);
        }
    }
    fresh_pages(const fresh_pages&) = delete;
    fresh_pages& operator=(const fresh_pages&) = delete;

    std::vector<bool> resident() const
    {
        std::vector<unsigned char> flags(count);
        std::vector<bool> pages(count);
        if (::mincore(start, count * page, flags.data()) == 0) {
            for (std::size_t at = 0; at < count; ++at) {
                pages[at] = (flags[at] & 1) != 0;
            }
        }
        return pages;
    }
};

// Whether this system maps pages on request (an emulator may accept the request and do nothing).
bool system_maps_pages_on_request()
{
#if defined(MADV_POPULATE_WRITE)
    const fresh_pages probe(2);
    return probe.start != MAP_FAILED && ::madvise(probe.start, 2 * probe.page, MADV_POPULATE_WRITE) == 0
        && probe.resident() == std::vector<bool>{true, true};
#else
    return false;
#endif
}

} // namespace

TEST(MemoryPages, MappingAheadMakesTheWholePagesResidentAndNoOther)
{
    if (!system_maps_pages_on_request()) {
        GTEST_SKIP() << "this system does not map pages on request: each is mapped when first written";
    }
    constexpr std::size_t count = 8;
    const fresh_pages pages(count);
    ASSERT_NE(pages.start, MAP_FAILED);
    // From the middle of the first page to the middle of the last: the six between are whole.
    map_pages_ahead(pages.start + pages.page / 2, (count - 1) * pages.page);
    std::vector<bool> expected(count, true);
    expected.front() = false;
    expected.back() = false;
    EXPECT_EQ(pages.resident(), expected);
}
