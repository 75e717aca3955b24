#include "prime_list_memory.hpp"

#include <algorithm>
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;

} // namespace

void reserve_prime_list(std::vector<std::uint32_t>& prime_list, std::size_t count)
{
    if (prime_list.capacity() - prime_list.size() >= count) {
        return;
    }
    prime_list.reserve(prime_list.size() + count);
    const auto begin = reinterpret_cast<std::uintptr_t>(prime_list.data());
    const std::uintptr_t end = begin + prime_list.capacity() * sizeof(std::uint32_t);
    const std::uintptr_t aligned_begin = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t aligned_end = end & ~(huge_page - 1);
    if (aligned_begin < aligned_end) {
        ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
    }
}

prime_list_room room_of(const std::vector<std::uint32_t>& prime_list)
{
    return {reinterpret_cast<std::uintptr_t>(prime_list.data()), prime_list.capacity(), prime_list.size()};
}

void prepare_room(prime_list_room& room, std::size_t count)
{
    // Whole large pages at a time, only those that lie inside the room.
    const auto round_down = [](std::uintptr_t address) { return address & ~(huge_page - 1); };
    const std::uintptr_t room_end = round_down(room.begin + room.capacity * sizeof(std::uint32_t));
    const std::uintptr_t from = std::max(round_down(room.begin + huge_page - 1),
                                         round_down(room.begin + room.ready * sizeof(std::uint32_t)));
    const std::uintptr_t to = std::min(room_end, round_down(room.begin + count * sizeof(std::uint32_t) + huge_page - 1));
    if (from < to) {
        // Fails harmlessly on kernels without it: the appends then fault the pages in themselves.
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        room.ready = (to - room.begin) / sizeof(std::uint32_t);
    }
}
