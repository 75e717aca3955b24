#include "bench_primes.hpp"

#include "search/sieve/block_sieve.hpp"
#include "search/prime_finder.hpp"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

// Classifies consecutive blocks from a point of a real search, with the divisors the search
// has in use there, in list order.
void classify_with(benchmark::State& state, const search_point& point, const std::vector<std::uint32_t>& divisors)
{
    block_sieve sieve;
    for (const std::uint32_t divisor : divisors) {
        sieve.add_sieving_prime(divisor, point.candidate);
    }
    std::uint64_t first = point.candidate;
    for (auto _ : state) {
        sieve.sieve_block(first, batch_candidates);
        benchmark::DoNotOptimize(sieve.bits().data());
        first += 2 * batch_candidates;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch_candidates));
    state.counters["divisors"] = static_cast<double>(divisors.size());
}

void classify_blocks(benchmark::State& state, const search_point& point)
{
    classify_with(state, point, first_primes(divisors_in_use(point)));
}

// The same divisors with two early entries swapped, as in a hand-edited list: every divisor in
// use then crosses off every block, those above the square root of its candidates too.
void classify_blocks_edited_list(benchmark::State& state, const search_point& point)
{
    std::vector<std::uint32_t> divisors = first_primes(divisors_in_use(point));
    std::swap(divisors[200], divisors[201]);
    classify_with(state, point, divisors);
}

// The same divisors without 3 and 5, as in a hand-edited list: no wheel suits any of them, and
// each crosses off its odd multiples in the block's bits directly.
void classify_blocks_without_3_and_5(benchmark::State& state, const search_point& point)
{
    std::vector<std::uint32_t> divisors = first_primes(divisors_in_use(point));
    std::erase_if(divisors, [](std::uint32_t divisor) { return divisor == 3 || divisor == 5; });
    classify_with(state, point, divisors);
}

} // namespace

BENCHMARK_CAPTURE(classify_blocks, near_1e6, near_one_million)->MinTime(0.3);
BENCHMARK_CAPTURE(classify_blocks, near_1e8, near_one_hundred_million)->MinTime(0.3);
BENCHMARK_CAPTURE(classify_blocks, near_4e9, near_four_billion)->MinTime(0.3);
BENCHMARK_CAPTURE(classify_blocks_edited_list, near_1e8, near_one_hundred_million)->MinTime(0.3);
BENCHMARK_CAPTURE(classify_blocks_edited_list, near_4e9, near_four_billion)->MinTime(0.3);
BENCHMARK_CAPTURE(classify_blocks_without_3_and_5, near_1e8, near_one_hundred_million)->MinTime(0.3);
BENCHMARK_CAPTURE(classify_blocks_without_3_and_5, near_4e9, near_four_billion)->MinTime(0.3);
