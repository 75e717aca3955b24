#include "prime_search.hpp"

#include "block_sieve.hpp"
#include "decimal_text.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>

namespace {

// Odd candidates per batch: a few milliseconds of search, so that progress stays live and an
// interrupted run loses little, while the write calls stay few.
constexpr std::size_t batch_candidates = std::size_t{1} << 18;

constexpr std::string_view progress_prefix = "\rDernier nombre premier trouve : ";

enum class display { unlimited, progress, silent };

// More than the number of primes up to limit (Rosser and Schoenfeld's bound), so that the list
// grows without being copied; the pages that stay unused are never touched.
std::size_t prime_count_bound(std::uint64_t limit)
{
    if (limit < 100) {
        return 25;
    }
    const double x = static_cast<double>(limit);
    return static_cast<std::size_t>(1.25506 * x / std::log(x)) + 1;
}

// Millions of appends touch new memory one page at a time; large pages make that far cheaper.
void advise_huge_pages(const std::vector<std::uint32_t>& prime_list)
{
    constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(prime_list.data());
    const std::uintptr_t end = begin + prime_list.capacity() * sizeof(std::uint32_t);
    const std::uintptr_t aligned_begin = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t aligned_end = end & ~(huge_page - 1);
    if (aligned_begin < aligned_end) {
        ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
    }
}

// The divisors is_prime uses for a list of known_count entries: the first k entries, k the
// smallest whole number whose square is at least known_count.
bool needs_more_divisors(std::uint64_t divisors_in_use, std::uint64_t known_count)
{
    return divisors_in_use * divisors_in_use < known_count;
}

enum class search_end { finished, write_failed };

// Tests every odd candidate up to last, which may be 4294967295 itself.
search_end run_search(std::vector<std::uint32_t>& prime_list, std::uint64_t& candidate, std::uint64_t last,
                      display shown, std::uint32_t limit, save_file& file, std::ostream& console)
{
    const std::size_t expected_primes = prime_count_bound(last);
    if (prime_list.capacity() < prime_list.size() + expected_primes) {
        prime_list.reserve(prime_list.size() + expected_primes);
        advise_huge_pages(prime_list);
    }

    std::string progress_middle = shown == display::progress ? "/" : "";
    if (shown == display::progress) {
        append_decimal(progress_middle, limit);
    }
    progress_middle += " - Testes : ";

    block_sieve sieve;
    std::uint64_t divisors_in_use = 0;
    while (needs_more_divisors(divisors_in_use, prime_list.size())) {
        add_divisor(sieve, prime_list[divisors_in_use++], candidate);
    }

    // Left uninitialised: only what a batch writes is touched.
    // Room for a whole batch of primes, and for the bytes a fast copy writes past the last one.
    const std::size_t file_line_room = max_decimal_digits + 1;
    const std::size_t copy_slack = 32;
    const std::size_t console_text_room = progress_prefix.size() + progress_middle.size() + 2 * max_decimal_digits;
    const auto file_text = std::make_unique_for_overwrite<char[]>(batch_candidates * file_line_room + copy_slack);
    const auto console_text = std::make_unique_for_overwrite<char[]>(
        shown == display::silent ? 0 : batch_candidates * console_text_room + copy_slack);
    decimal_writer prime_digits;
    decimal_writer count_digits;

    while (candidate <= last) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(batch_candidates, (last - candidate) / 2 + 1));
        sieve_block(sieve, candidate, count);
        char* file_end = file_text.get();
        char* console_end = console_text.get();
        for_each_standing(sieve, [&](std::size_t index) {
            const std::uint64_t prime = candidate + 2 * std::uint64_t{index};
            const std::size_t known_count = prime_list.size();
            prime_list.push_back(static_cast<std::uint32_t>(prime));
            file_end = write_decimal(prime_digits, file_end, prime);
            *file_end++ = '\n';
            if (shown != display::silent) {
                console_end = std::copy(progress_prefix.begin(), progress_prefix.end(), console_end);
                console_end = write_decimal(prime_digits, console_end, prime);
                console_end = std::copy(progress_middle.begin(), progress_middle.end(), console_end);
                console_end = write_decimal(count_digits, console_end, known_count);
            }
            while (needs_more_divisors(divisors_in_use, prime_list.size())) {
                add_divisor(sieve, prime_list[divisors_in_use++], prime + 2);
            }
        });
        if (file_end != file_text.get()
            && !write_to_save_file(file, std::string_view(file_text.get(), static_cast<std::size_t>(file_end - file_text.get())))) {
            return search_end::write_failed;
        }
        if (console_end != console_text.get()) {
            console.write(console_text.get(), console_end - console_text.get());
            console.flush();
        }
        candidate += 2 * std::uint64_t{count};
    }
    return search_end::finished;
}

run_end bounded_end(search_end end)
{
    return end == search_end::finished ? run_end::limit_passed : run_end::write_failed;
}

} // namespace

primality is_prime(std::uint32_t candidate, const std::vector<std::uint32_t>& prime_list)
{
    const auto known_count = static_cast<std::uint32_t>(prime_list.size());
    for (std::uint32_t divisor_index = 0; divisor_index * divisor_index < known_count; ++divisor_index) {
        if (candidate % prime_list[divisor_index] == 0) {
            return {false, known_count};
        }
    }
    return {true, known_count};
}

run_end run_unlimited(std::vector<std::uint32_t>& prime_list, std::uint64_t& candidate, save_file& file,
                      std::ostream& console)
{
    console << "Rappel : CTRL+C pour arreter" << std::endl << "Calcul en cours des nombres premiers..." << std::endl;
    const search_end end = run_search(prime_list, candidate, last_32_bit_number, display::unlimited, 0, file, console);
    return end == search_end::finished ? run_end::all_numbers_tested : run_end::write_failed;
}

run_end run_progress(std::vector<std::uint32_t>& prime_list, std::uint64_t& candidate, std::uint32_t limit,
                     save_file& file, std::ostream& console)
{
    console << "\nRappel : CTRL+C pour arreter" << std::endl;
    return bounded_end(run_search(prime_list, candidate, limit, display::progress, limit, file, console));
}

run_end run_silent(std::vector<std::uint32_t>& prime_list, std::uint64_t& candidate, std::uint32_t limit,
                   save_file& file, std::ostream& console)
{
    console << "\nRappel : CTRL+C pour arreter" << std::endl << "Calcul en cours des nombres premiers..." << std::endl;
    return bounded_end(run_search(prime_list, candidate, limit, display::silent, limit, file, console));
}
