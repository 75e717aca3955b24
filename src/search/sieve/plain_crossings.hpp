#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Divisors that cross off each of their odd multiples: any divisor while 3 or 5 is not in use,
// and those the byte wheel does not suit. The blocks they cross off are the segments of several of the
// search's blocks.
class plain_crossings {
public:
    // Puts divisor (odd) to use from its first odd multiple not below from (odd), with places
    // counted from block_start, the first candidate of the current block or of the next one:
    // crosses its multiples off the first count candidates, the rest of the current block (0 when
    // it starts with the next block).
    void start(std::uint64_t* standing, std::size_t count, std::uint32_t divisor, std::uint64_t from,
               std::uint64_t block_start);

    // Crosses off the multiples of every divisor in the next block, of count candidates.
    void cross_off(std::uint64_t* standing, std::size_t count);

    // Stops every divisor that gives_up holds true for.
    void stop_if(const auto& gives_up)
    {
        std::erase_if(crossings_, [&](const divisor_crossing& crossing) { return gives_up(crossing.divisor); });
    }

    void stop_all() { crossings_ = {}; }

    bool empty() const { return crossings_.empty(); }

private:
    struct divisor_crossing {
        std::uint32_t divisor; // odd
        // Place of its next odd multiple, counted in candidates from the start of the next block.
        // Below the divisor itself, so 32 bits hold it and the whole list stays small in the caches.
        std::uint32_t next_index;
        // How many multiples a block of counted_for_ candidates holds at least: the block holds
        // that many or one more, so those are crossed off without a test each.
        std::uint32_t sure_crossings;
    };

    std::vector<divisor_crossing> crossings_;
    std::size_t counted_for_ = 0; // the block size the crossings' sure_crossings are for
};
