#include "bench_primes.hpp"

#include "search/decimal_text.hpp"
#include "search/prime_finder.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace {

// Enough primes that the loop is not all branch-predicted, few enough to stay in cache.
constexpr std::size_t sample_size = 4096;

// Primes of 7, 8, 9 and 10 digits, the sizes the search writes most.
const std::vector<std::uint64_t>& sample_of_digits(std::int64_t digits)
{
    static const std::vector<std::uint64_t> samples[] = {
        primes_from(1'000'001, sample_size),
        primes_from(10'000'001, sample_size),
        primes_from(100'000'001, sample_size),
        primes_from(4'000'000'001, sample_size),
    };
    return samples[digits - 7];
}

void finish(benchmark::State& state, std::size_t bytes_per_iteration)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sample_size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
}

// Writes the digits of every prime of the sample with format(out, value), which returns the
// position just past the digits and may write up to 16 bytes beyond them.
template <typename Format>
void digits_of_primes(benchmark::State& state, Format format)
{
    const std::vector<std::uint64_t>& primes = sample_of_digits(state.range(0));
    char text[max_decimal_digits + 16];
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::uint64_t prime : primes) {
            char* const end = format(text, prime);
            benchmark::DoNotOptimize(text);
            bytes += static_cast<std::size_t>(end - text);
        }
    }
    finish(state, bytes);
}

// The save file's lines of blocks of a real search, from their bits, as the scanning of a batch
// writes them: consecutive blocks, so that the branches meet the primes' own irregularity.
void block_lines(benchmark::State& state, const search_point& point)
{
    const std::vector<sieved_block> blocks = sieved_blocks(point, 32);
    const std::unique_ptr<char[]> text = std::make_unique<char[]>(batch_candidates * 11);
    std::size_t primes = 0;
    std::size_t bytes = 0;
    for (const sieved_block& block : blocks) {
        primes += block.count;
        bytes += odd_number_lines_length(block.standing, block.first, block.count);
    }
    for (auto _ : state) {
        for (const sieved_block& block : blocks) {
            const std::size_t length = odd_number_lines_length(block.standing, block.first, block.count);
            write_odd_number_lines(std::span(text.get(), length), block.standing, block.first);
            benchmark::DoNotOptimize(text.get());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * primes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The progress texts of the bounded run: the prime, the limit and the count of primes it was
// tested against, from a count near the primes below 4,000,000,000.
void progress_texts(benchmark::State& state)
{
    const std::vector<std::uint64_t>& primes = sample_of_digits(state.range(0));
    two_number_lines lines = start_two_number_lines("\rDernier nombre premier trouve : ", "/4294967295 - Testes : ");
    std::string texts(primes.size() * (lines.line.size() + two_number_line_slack), '\0');
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::uint64_t known_count = 189'961'812;
        char* out = texts.data();
        for (const std::uint64_t prime : primes) {
            out = write_two_number_line(lines, out, prime, known_count++);
        }
        benchmark::DoNotOptimize(texts.data());
        bytes = static_cast<std::size_t>(out - texts.data());
    }
    finish(state, bytes);
}

} // namespace

BENCHMARK_CAPTURE(digits_of_primes, write_decimal, [](char* out, std::uint64_t value) {
    return write_decimal(out, value);
})->DenseRange(7, 10)->MinTime(0.1);
// The standard library's conversion, as a yardstick.
BENCHMARK_CAPTURE(digits_of_primes, to_chars, [](char* out, std::uint64_t value) {
    return std::to_chars(out, out + max_decimal_digits, value).ptr;
})->DenseRange(7, 10)->MinTime(0.1);
BENCHMARK_CAPTURE(block_lines, near_1e6, near_one_million)->MinTime(0.3);
BENCHMARK_CAPTURE(block_lines, near_1e8, near_one_hundred_million)->MinTime(0.3);
BENCHMARK_CAPTURE(block_lines, near_4e9, near_four_billion)->MinTime(0.3);
BENCHMARK(progress_texts)->Arg(10)->MinTime(0.1);
