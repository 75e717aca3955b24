#include "bench_primes.hpp"
#include "search/variants/candidate_bits.hpp"

#include "search/text/decimal_text.hpp"
#include "search/prime_finder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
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

// The save file's lines of blocks of a real search, from their bits, chunk by chunk as the
// writing of a batch's lines does: consecutive blocks, so that the branches meet the primes' own
// irregularity.
void block_lines(benchmark::State& state, const search_point& point)
{
    struct chunk_lines {
        std::span<const std::uint64_t> words;
        std::uint64_t first;
        std::size_t start;
        std::size_t length;
    };
    const std::vector<sieved_block> blocks = sieved_blocks(point, 32);
    std::vector<std::vector<chunk_lines>> chunks;
    std::size_t primes = 0;
    std::size_t bytes = 0;
    for (const sieved_block& block : blocks) {
        primes += block.count;
        std::size_t start = 0;
        chunks.emplace_back();
        for (std::size_t begin = 0; begin < block.standing.size(); begin += chunk_words) {
            const std::span words(block.standing.data() + begin, std::min(block.standing.size() - begin, chunk_words));
            const std::uint64_t first = candidate_of_bit(block.first, begin, 0);
            std::size_t count = 0;
            for (const std::uint64_t word : words) {
                count += static_cast<std::size_t>(std::popcount(word));
            }
            const std::size_t length = number_lines_length(words, first, count);
            chunks.back().push_back({words, first, start, length});
            start += length;
        }
        bytes += start;
    }
    const std::unique_ptr<char[]> text = std::make_unique<char[]>(batch_candidates * 11);
    for (auto _ : state) {
        for (const std::vector<chunk_lines>& block : chunks) {
            for (const chunk_lines& chunk : block) {
                write_number_lines(std::span(text.get() + chunk.start, chunk.length), chunk.words, chunk.first);
            }
            benchmark::DoNotOptimize(text.get());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * primes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The progress texts of the bounded run from the bits of blocks of a real search, as the recorder
// writes them: the prime, the limit and the count of primes it was tested against.
void progress_texts(benchmark::State& state, const search_point& point)
{
    const std::vector<sieved_block> blocks = sieved_blocks(point, 8);
    progress_lines lines("\rDernier nombre premier trouve : ", "/4294967295 - Testes : ");
    // A piece of text as the recorder fills before each write: a quarter of a megabyte and a chunk.
    constexpr std::size_t piece = std::size_t{1} << 18;
    std::string texts(piece + chunk_words * 64 * (lines.line_room() + progress_line_slack), '\0');
    std::size_t primes = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::uint64_t known_count = point.primes_below;
        bytes = 0;
        char* out = texts.data();
        for (const sieved_block& block : blocks) {
            for (std::size_t begin = 0; begin < block.standing.size(); begin += chunk_words) {
                const std::span words(block.standing.data() + begin,
                                      std::min(block.standing.size() - begin, chunk_words));
                out = write_progress_lines(lines, out, words, candidate_of_bit(block.first, begin, 0), known_count);
                if (static_cast<std::size_t>(out - texts.data()) >= piece) {
                    benchmark::DoNotOptimize(texts.data());
                    bytes += static_cast<std::size_t>(out - texts.data());
                    out = texts.data();
                }
            }
        }
        benchmark::DoNotOptimize(texts.data());
        primes = static_cast<std::size_t>(known_count - point.primes_below);
        bytes += static_cast<std::size_t>(out - texts.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * primes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

BENCHMARK_CAPTURE(digits_of_primes, write_decimal,
                  [](char* out, std::uint64_t value) { return write_decimal(out, value); })
    ->DenseRange(7, 10)
    ->MinTime(0.1);
BENCHMARK_CAPTURE(block_lines, near_1e6, near_one_million)->MinTime(0.3);
BENCHMARK_CAPTURE(block_lines, near_1e8, near_one_hundred_million)->MinTime(0.3);
BENCHMARK_CAPTURE(block_lines, near_4e9, near_four_billion)->MinTime(0.3);
BENCHMARK_CAPTURE(progress_texts, near_1e8, near_one_hundred_million)->MinTime(0.3);
BENCHMARK_CAPTURE(progress_texts, near_4e9, near_four_billion)->MinTime(0.3);
