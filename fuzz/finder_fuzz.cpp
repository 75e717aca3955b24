// The finder on any list and any range: its primes are those of is_prime tried on each candidate
// in turn, each prime appended to the list before the next candidate. Lists are the first primes
// with entries changed (1s, composites, repeats, entries out of order, large numbers), possibly
// longer than the entries a list keeps, or short lists of anything; ranges start anywhere up to
// the 32-bit end and may cross blocks. Chunks' lines are written from the back, as the finder's thread
// does while the queue is full.

#include "prime_list.hpp"
#include "reference_numbers.hpp"
#include "reference_primes.hpp"
#include "search/prime_finder.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t last_32_bit = 4294967295;

// The first primes, enough for lists longer than the entries a list keeps.
const std::vector<std::uint32_t>& first_primes()
{
    static const std::vector<std::uint32_t> primes = primes_up_to(1'500'000);
    return primes;
}

std::vector<std::uint32_t> list_from(FuzzedDataProvider& input)
{
    std::vector<std::uint32_t> list;
    if (input.ConsumeBool()) {
        const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 64);
        for (std::size_t entry = 0; entry < count; ++entry) {
            list.push_back(input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(1, 40)
                                               : input.ConsumeIntegralInRange<std::uint32_t>(1, 4294967295U));
        }
        return list;
    }
    const std::vector<std::uint32_t>& primes = first_primes();
    const std::size_t count = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(1, 2000)
                                                  : input.ConsumeIntegralInRange<std::size_t>(1, primes.size());
    list.assign(primes.begin(), primes.begin() + static_cast<std::ptrdiff_t>(count));
    for (int edits = input.ConsumeIntegralInRange(0, 4); edits > 0; --edits) {
        std::uint32_t& entry = list[input.ConsumeIntegralInRange<std::size_t>(0, list.size() - 1)];
        switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0:
            entry = 1;
            break;
        case 1: // a composite
            entry = primes[input.ConsumeIntegralInRange<std::size_t>(0, 200)]
                * primes[input.ConsumeIntegralInRange<std::size_t>(0, 200)];
            break;
        case 2: // a repeat of an entry before it
            entry = list[input.ConsumeIntegralInRange<std::size_t>(0, static_cast<std::size_t>(&entry - list.data()))];
            break;
        case 3: // a prime out of its place
            entry = primes[input.ConsumeIntegralInRange<std::size_t>(0, primes.size() - 1)];
            break;
        default:
            entry = input.ConsumeIntegralInRange<std::uint32_t>(1, 4294967295U);
            break;
        }
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::vector<std::uint32_t> entries = list_from(input);
    const std::uint64_t first = input.ConsumeBool()
        ? input.ConsumeIntegralInRange<std::uint64_t>(1, 200'000) * 2 + 1
        : input.ConsumeIntegralInRange<std::uint64_t>(1, last_32_bit / 2) * 2 + 1;
    // Mostly short ranges; now and then one across a block's end.
    const std::uint64_t span = input.ConsumeIntegralInRange<int>(0, 7) == 0
        ? input.ConsumeIntegralInRange<std::uint64_t>(0, 3 * batch_candidates)
        : input.ConsumeIntegralInRange<std::uint64_t>(0, 2000);
    const std::uint64_t last = std::min(last_32_bit, first + 2 * span);

    prime_list reference(entries);
    std::string expected;
    for (std::uint64_t candidate = first; candidate <= last; candidate += 2) {
        if (is_prime(static_cast<std::uint32_t>(candidate), reference).prime) {
            reference.append(static_cast<std::uint32_t>(candidate));
            expected += std::to_string(candidate) + '\n';
        }
    }

    prime_finder finder(prime_list(entries), first, last);
    prime_list found_list(entries);
    std::string found;
    found_batch batch;
    batch.text.space = make_text_space();
    while (!finder.done()) {
        batch = finder.find_next_batch(std::move(batch));
        lay_out_lines(batch);
        for (std::size_t chunk = chunk_count(batch); chunk > 0; --chunk) {
            write_chunk_lines(batch, chunk - 1);
        }
        found += save_file_lines(batch);
        std::size_t visited = 0;
        visit_primes(batch, [&](std::uint32_t prime) {
            found_list.append(prime);
            ++visited;
        });
        expect(visited == batch.count && (visited == 0 || batch.last_prime == found_list.back()),
               "count and last prime");
    }
    expect(found == expected, "lines of the primes found");
    expect(found_list == reference, "list after the range");
    return 0;
}
