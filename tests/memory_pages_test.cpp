#include "platform/memory_pages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

// Mapping pages ahead is a request about memory, never about its contents: whatever part of a
// buffer it is asked for, from a page boundary or not, every byte of the buffer stays as it was.
TEST(MemoryPages, MappingAheadKeepsEveryByte)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no request to map pages ahead: map_pages_ahead does nothing there";
#endif
    constexpr std::size_t page = 4096;
    std::vector<unsigned char> buffer(9 * page);
    const auto byte_at = [](std::size_t place) { return static_cast<unsigned char>(place * 7 + 3); };
    for (std::size_t place = 0; place < buffer.size(); ++place) {
        buffer[place] = byte_at(place);
    }
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}, page - 1, page, page + 5}) {
        for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, page - 1, page, 3 * page + 7, 7 * page}) {
            SCOPED_TRACE(testing::Message() << "from " << from << ", " << bytes << " bytes");
            map_pages_ahead(buffer.data() + from, bytes);
            for (std::size_t place = 0; place < buffer.size(); ++place) {
                ASSERT_EQ(buffer[place], byte_at(place)) << "at " << place;
            }
        }
    }
}
