#include "bench_primes.hpp"

#include "search/decimal_text.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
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

// A batch of save file lines, one prime and a line feed each.
void save_file_lines(benchmark::State& state)
{
    const std::vector<std::uint64_t>& primes = sample_of_digits(state.range(0));
    std::string lines;
    for (auto _ : state) {
        lines.clear();
        for (const std::uint64_t prime : primes) {
            append_decimal(lines, prime);
            lines += '\n';
        }
        benchmark::DoNotOptimize(lines.data());
    }
    finish(state, lines.size());
}

// The same lines as the recorder writes them, in one call per batch.
void decimal_lines(benchmark::State& state)
{
    const std::vector<std::uint64_t>& sample = sample_of_digits(state.range(0));
    const std::vector<std::uint32_t> primes(sample.begin(), sample.end());
    std::string lines(primes.size() * (max_decimal_digits + 1) + 8, '\0');
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = static_cast<std::size_t>(write_decimal_lines(lines.data(), primes) - lines.data());
        benchmark::DoNotOptimize(lines.data());
    }
    finish(state, bytes);
}

// A batch of progress texts of the bounded run: the prime, the limit and the count of primes
// it was tested against.
void progress_texts(benchmark::State& state)
{
    const std::vector<std::uint64_t>& primes = sample_of_digits(state.range(0));
    constexpr std::string_view prefix = "\rDernier nombre premier trouve : ";
    const std::string middle = "/4294967295 - Testes : ";
    std::uint64_t known_count = 189'961'812;
    std::string texts;
    for (auto _ : state) {
        texts.clear();
        for (const std::uint64_t prime : primes) {
            texts += prefix;
            append_decimal(texts, prime);
            texts += middle;
            append_decimal(texts, known_count++);
        }
        benchmark::DoNotOptimize(texts.data());
    }
    finish(state, texts.size());
}

} // namespace

BENCHMARK_CAPTURE(digits_of_primes, write_decimal, [](char* out, std::uint64_t value) {
    return write_decimal(out, value);
})->DenseRange(7, 10)->MinTime(0.1);
// Consecutive primes share their leading digits, which this writer formats only once.
BENCHMARK_CAPTURE(digits_of_primes, decimal_writer, [writer = decimal_writer{}](char* out, std::uint64_t value) mutable {
    return write_decimal(writer, out, value);
})->DenseRange(7, 10)->MinTime(0.1);
// The standard library's conversion, as a yardstick.
BENCHMARK_CAPTURE(digits_of_primes, to_chars, [](char* out, std::uint64_t value) {
    return std::to_chars(out, out + max_decimal_digits, value).ptr;
})->DenseRange(7, 10)->MinTime(0.1);
BENCHMARK(save_file_lines)->DenseRange(7, 10)->MinTime(0.1);
BENCHMARK(decimal_lines)->DenseRange(7, 10)->MinTime(0.1);
BENCHMARK(progress_texts)->Arg(10)->MinTime(0.1);
