#include "bench_primes.hpp"

#include "search/text/decimal_text.hpp"
#include "save_file/save_file_parser.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Reads back the save file lines of 65536 primes of the given digits, as the loader reads a file:
// the list keeps all of them, as it does a file's first entries.
void reading_save_file_lines(benchmark::State& state)
{
    std::string lines;
    for (const std::uint64_t prime : primes_from(state.range(0) == 10 ? 4'000'000'001 : 1'000'001, 65536)) {
        append_decimal(lines, prime);
        lines += '\n';
    }
    std::uint64_t numbers_read = 0;
    for (auto _ : state) {
        prime_list list;
        save_text_reader reader;
        read_save_text(reader, lines, list);
        benchmark::DoNotOptimize(finish_save_text(reader, list));
        numbers_read = list.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * numbers_read));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}

} // namespace

BENCHMARK(reading_save_file_lines)->Arg(7)->Arg(10)->MinTime(0.2);
