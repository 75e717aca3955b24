#include "prime_search.hpp"

#include "block_sieve.hpp"
#include "decimal_text.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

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
    if (prime_list.capacity() < prime_list.size() + prime_count_bound(last)) {
        prime_list.reserve(prime_list.size() + prime_count_bound(last));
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

    std::string file_text;
    std::string console_text;
    while (candidate <= last) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(batch_candidates, (last - candidate) / 2 + 1));
        sieve_block(sieve, candidate, count);
        file_text.clear();
        console_text.clear();
        for (std::size_t index = 0; index < count; ++index) {
            if (!sieve.standing[index]) {
                continue;
            }
            const std::uint64_t prime = candidate + 2 * std::uint64_t{index};
            const std::size_t known_count = prime_list.size();
            prime_list.push_back(static_cast<std::uint32_t>(prime));
            append_decimal(file_text, prime);
            file_text += '\n';
            if (shown != display::silent) {
                console_text += progress_prefix;
                append_decimal(console_text, prime);
                console_text += progress_middle;
                append_decimal(console_text, known_count);
            }
            while (needs_more_divisors(divisors_in_use, prime_list.size())) {
                add_divisor(sieve, prime_list[divisors_in_use++], prime + 2);
            }
        }
        if (!file_text.empty() && !write_to_save_file(file, file_text)) {
            return search_end::write_failed;
        }
        if (!console_text.empty()) {
            console.write(console_text.data(), static_cast<std::streamsize>(console_text.size()));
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
