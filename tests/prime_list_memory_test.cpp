/*
 * Checks how the room reserved behind a prime list is brought into memory, one 2 MB page per
 * successful call of prepare_room_piece. Each test builds a room over a list and calls until false
 * comes back, then compares the claimed count, in entries from room.begin, with page boundaries
 * worked out here.
 */
#include "prime_list_memory.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr std::uintptr_t large_page = std::uintptr_t{1} << 21;

// Whether every small page from begin to end is in memory.
bool resident(std::uintptr_t begin, std::uintptr_t end)
{
    // mincore needs a begin on a page boundary and fills one byte per small page, whose lowest bit
    // means resident.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((end - begin) / page);
    if (::mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0) {
        return false;
    }
    for (const unsigned char state : pages) {
        if ((state & 1) == 0) {
            return false;
        }
    }
    return true;
}

TEST(PrimeListMemory, TwoThreadsShareTheRoomPageByPage)
{
    std::vector<std::uint32_t> prime_list{2, 3, 5};
    reserve_prime_list(prime_list, std::size_t{8} << 20);
    // Built after the reserve, since growing a vector moves its storage and room.begin is an
    // address in it.
    prime_list_room room(prime_list);
    const std::size_t wanted = std::size_t{5} << 20;
    std::atomic<int> pieces{0};
    const auto provide = [&] {
        while (prepare_room_piece(room, wanted)) {
            ++pieces;
        }
    };
    std::thread other(provide);
    provide();
    other.join();

    // Both ends round up to a large page, so 5 * 2^20 entries of 4 bytes, 20 MB, make 10 pieces
    // wherever the list begins.
    const std::uintptr_t first_page = (room.begin + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t wanted_end = (room.begin + wanted * sizeof(std::uint32_t) + large_page - 1) & ~(large_page - 1);
    EXPECT_EQ(static_cast<std::uintptr_t>(pieces.load()), (wanted_end - first_page) / large_page);
    EXPECT_EQ(room.claimed.load(), (wanted_end - room.begin) / sizeof(std::uint32_t));
    EXPECT_TRUE(resident(first_page, wanted_end));
    EXPECT_FALSE(prepare_room_piece(room, wanted));
}

TEST(PrimeListMemory, NothingIsProvidedPastTheCapacity)
{
    std::vector<std::uint32_t> prime_list{2, 3, 5};
    reserve_prime_list(prime_list, std::size_t{3} << 20);
    prime_list_room room(prime_list);
    while (prepare_room_piece(room, std::size_t{100} << 20)) {
    }
    const std::uintptr_t room_end = room.begin + room.capacity * sizeof(std::uint32_t);
    EXPECT_LE(room.begin + room.claimed.load() * sizeof(std::uint32_t), room_end);
    // Less than one large page may stay unclaimed at the end.
    EXPECT_GT(room.begin + room.claimed.load() * sizeof(std::uint32_t) + large_page, room_end);
}

TEST(PrimeListMemory, AnEmptyListHasNoRoomToProvide)
{
    const std::vector<std::uint32_t> prime_list;
    prime_list_room room(prime_list);
    EXPECT_FALSE(prepare_room_piece(room, 1000));
}

} // namespace
