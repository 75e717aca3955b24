#include "prime_list_memory.hpp"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;

// The address space this process may still map when it is limited (ulimit -v); nothing when
// it is not, or when that cannot be told.
std::optional<std::uint64_t> address_space_left()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    // The first figure of statm is the size of the address space in use, in pages.
    char text[64] = {};
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    const ssize_t count = statm < 0 ? -1 : ::read(statm, text, sizeof text - 1);
    if (statm >= 0) {
        ::close(statm);
    }
    std::uint64_t pages = 0;
    if (count <= 0 || std::from_chars(text, text + count, pages).ec != std::errc{}) {
        return std::nullopt;
    }
    const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

} // namespace

void reserve_prime_list(std::vector<std::uint32_t>& prime_list, std::size_t wanted, std::size_t needed)
{
    if (prime_list.capacity() - prime_list.size() >= std::max(wanted, needed)) {
        return;
    }
    // Under a limit, the list takes at most half of what is left, so that the rest of the run
    // still finds memory.
    if (const std::optional<std::uint64_t> left = address_space_left()) {
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *left / 2 / sizeof(std::uint32_t)));
    }
    for (std::size_t count = std::max(wanted, needed);; count = std::max(count / 2, needed)) {
        if (prime_list.capacity() - prime_list.size() >= count) {
            return;
        }
        try {
            prime_list.reserve(prime_list.size() + count);
            break;
        } catch (const std::bad_alloc&) {
            // Less will do: the list grows later if it must.
            if (count == needed) {
                throw;
            }
        }
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(prime_list.data());
    const std::uintptr_t end = begin + prime_list.capacity() * sizeof(std::uint32_t);
    const std::uintptr_t aligned_begin = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t aligned_end = end & ~(huge_page - 1);
    if (aligned_begin < aligned_end) {
        ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
    }
}

prime_list_room::prime_list_room(const std::vector<std::uint32_t>& prime_list)
    : begin(reinterpret_cast<std::uintptr_t>(prime_list.data())), capacity(prime_list.capacity()),
      claimed(prime_list.size())
{
}

bool prepare_room_piece(prime_list_room& room, std::size_t count)
{
    // Whole large pages only, those that lie inside the room.
    const auto round_down = [](std::uintptr_t address) { return address & ~(huge_page - 1); };
    const auto entry_of = [&room](std::uintptr_t address) { return (address - room.begin) / sizeof(std::uint32_t); };
    const std::uintptr_t room_end = round_down(room.begin + room.capacity * sizeof(std::uint32_t));
    const std::uintptr_t wanted_end = std::min(room_end, round_down(room.begin + count * sizeof(std::uint32_t) + huge_page - 1));
    std::size_t claimed = room.claimed.load();
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    do {
        from = std::max(round_down(room.begin + huge_page - 1), round_down(room.begin + claimed * sizeof(std::uint32_t)));
        to = std::min(wanted_end, from + huge_page);
        if (from >= to) {
            return false;
        }
    } while (!room.claimed.compare_exchange_weak(claimed, entry_of(to)));
    // Fails harmlessly on kernels without it: the appends then fault the pages in themselves.
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    return true;
}
