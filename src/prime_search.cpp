#include "prime_search.hpp"

#include "block_sieve.hpp"
#include "decimal_text.hpp"
#include "prime_list_memory.hpp"
#include "stop_signals.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Odd candidates per batch: a few milliseconds of search, so that progress stays live and an
// interrupted run loses little, while the write calls stay few.
constexpr std::size_t batch_candidates = std::size_t{1} << 18;

constexpr std::string_view progress_prefix = "\rDernier nombre premier trouve : ";

enum class display { unlimited, progress, silent };

// At least the number of primes from candidate to last, from Rosser and Schoenfeld's bounds
// x / ln x < pi(x) < 1.25506 x / ln x (the lower one for x >= 17), and at most the number of
// odd candidates.
std::size_t prime_count_bound(std::uint64_t candidate, std::uint64_t last)
{
    if (candidate > last) {
        return 0;
    }
    const auto per_log = [](std::uint64_t x) { return static_cast<double>(x) / std::log(static_cast<double>(x)); };
    const double primes_up_to_last = last < 17 ? 7.0 : 1.25506 * per_log(last);
    const double primes_below_candidate = candidate <= 17 ? 0.0 : per_log(candidate - 1);
    const auto bound = static_cast<std::uint64_t>(primes_up_to_last - primes_below_candidate) + 1;
    return static_cast<std::size_t>(std::min(bound, (last - candidate) / 2 + 1));
}

// The divisors is_prime uses for a list of known_count entries: the first k entries, k the
// smallest whole number whose square is at least known_count.
bool needs_more_divisors(std::uint64_t divisors_in_use, std::uint64_t known_count)
{
    return divisors_in_use * divisors_in_use < known_count;
}

// The search runs on two threads: the finder classifies the candidates, the recorder appends
// the primes found to prime_list, turns them into text and writes it, the save file first,
// then the console. They meet here.
struct found_batch {
    std::unique_ptr<std::uint32_t[]> primes; // room for a whole block of candidates
    std::size_t count;
    std::uint64_t next_candidate;
};

struct batch_handover {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<found_batch> ready;
    std::vector<std::unique_ptr<std::uint32_t[]>> spare_room; // recorded batches' room, for reuse
    bool search_done = false;
    bool recording_stopped = false; // a write failed: the search must stop
};

// Batches found but not yet recorded: the finder stays at most this far ahead.
constexpr std::size_t batches_ahead = 2;

// The divisors never go past entry 65536 of prime_list: 65536 squared exceeds any list size.
constexpr std::size_t most_divisors = std::size_t{1} << 16;

// What the finder needs to put divisors to use as the list grows: the first entries of the
// list, which it extends with the primes it finds, and how many of them are in use.
struct divisor_supply {
    std::vector<std::uint32_t> source;
    std::uint64_t in_use = 0;
};

// The list size from which the divisor supply needs looking after again: every prime found goes
// into it until it holds all the entries it can need; after that, only a list size whose
// square root passes the divisors in use calls for another divisor.
std::uint64_t next_growth(const divisor_supply& divisors, std::uint64_t known_count)
{
    return divisors.source.size() < most_divisors ? known_count + 1 : divisors.in_use * divisors.in_use + 1;
}

// After prime is found, the list holds known_count entries: keeps the divisor supply up to date
// and returns the next_growth.
std::uint64_t grow_divisors(block_sieve& sieve, divisor_supply& divisors, std::uint64_t known_count,
                            std::uint64_t prime)
{
    if (divisors.source.size() < std::min<std::uint64_t>(known_count, most_divisors)) {
        divisors.source.push_back(static_cast<std::uint32_t>(prime));
    }
    while (needs_more_divisors(divisors.in_use, known_count)) {
        add_divisor(sieve, divisors.source[divisors.in_use++], prime + 2);
    }
    return next_growth(divisors, known_count);
}

// Tests the odd candidates from candidate to last against the first entries of a list of
// known_count entries that starts with divisors.source, and hands the primes over batch by batch.
// list_room is where the recorder will append them.
void find_primes(divisor_supply divisors, std::uint64_t known_count, std::uint64_t candidate, std::uint64_t last,
                 prime_list_room list_room, batch_handover& handover)
{
    block_sieve sieve;
    while (needs_more_divisors(divisors.in_use, known_count)) {
        add_divisor(sieve, divisors.source[divisors.in_use++], candidate);
    }
    std::uint64_t grow_from = next_growth(divisors, known_count);
    std::unique_ptr<std::uint32_t[]> room;
    while (candidate <= last) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(batch_candidates, (last - candidate) / 2 + 1));
        sieve_block(sieve, candidate, count);
        if (!room) {
            room = std::make_unique_for_overwrite<std::uint32_t[]>(batch_candidates);
        }
        std::uint32_t* found = room.get();
        const std::uint64_t* const standing = sieve.standing.data();
        for (std::size_t word = 0; word < sieve.standing.size(); ++word) {
            for (std::uint64_t bits = standing[word]; bits != 0; bits &= bits - 1) {
                const std::uint64_t prime = candidate + 2 * (word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
                *found++ = static_cast<std::uint32_t>(prime);
                if (++known_count >= grow_from) {
                    grow_from = grow_divisors(sieve, divisors, known_count, prime);
                    // The new divisors may have crossed off candidates of this word.
                    bits &= standing[word];
                }
            }
        }
        const auto found_count = static_cast<std::size_t>(found - room.get());
        // Providing fresh memory is costly: the finder does it for the list's next entries, so
        // that the recorder, which has the writing to do, only fills them.
        prepare_room(list_room, static_cast<std::size_t>(known_count) + 2 * batch_candidates);
        found_batch batch{std::move(room), found_count, candidate + 2 * std::uint64_t{count}};
        candidate = batch.next_candidate;
        std::unique_lock held(handover.lock);
        handover.changed.wait(held, [&] {
            return handover.ready.size() < batches_ahead || handover.recording_stopped;
        });
        if (handover.recording_stopped) {
            return;
        }
        handover.ready.push_back(std::move(batch));
        if (!handover.spare_room.empty()) {
            room = std::move(handover.spare_room.back());
            handover.spare_room.pop_back();
        }
        handover.changed.notify_all();
    }
    const std::lock_guard held(handover.lock);
    handover.search_done = true;
    handover.changed.notify_all();
}

enum class search_end { finished, write_failed };

// Tests every odd candidate up to last, which may be 4294967295 itself, and records the primes.
search_end run_search(std::vector<std::uint32_t>& prime_list, std::uint64_t& candidate, std::uint64_t last,
                      display shown, std::uint32_t limit, save_file& file, std::ostream& console)
{
    reserve_prime_list(prime_list, prime_count_bound(candidate, last));

    std::string progress_middle = shown == display::progress ? "/" : "";
    if (shown == display::progress) {
        append_decimal(progress_middle, limit);
    }
    progress_middle += " - Testes : ";

    // Room for a whole batch of primes, and for the bytes a fast copy writes past the last one.
    // Left uninitialised: only what a batch writes is touched.
    const std::size_t file_line_room = max_decimal_digits + 1;
    const std::size_t console_text_room = progress_prefix.size() + progress_middle.size() + 2 * max_decimal_digits;
    const std::size_t copy_slack = 32;
    const auto file_text = std::make_unique_for_overwrite<char[]>(batch_candidates * file_line_room + copy_slack);
    const auto console_text = std::make_unique_for_overwrite<char[]>(
        shown == display::silent ? 0 : batch_candidates * console_text_room + copy_slack);
    decimal_writer prime_digits;
    decimal_writer count_digits;

    batch_handover handover;
    std::jthread finder;
    {
        // The finder never takes the stop signals: they reach this thread, which holds them back
        // only while it writes to the save file, so they never cut a line in two.
        const stop_signals_held held;
        divisor_supply divisors;
        divisors.source.assign(prime_list.begin(),
                               prime_list.begin() + static_cast<std::ptrdiff_t>(std::min(prime_list.size(), most_divisors)));
        finder = std::jthread(find_primes, std::move(divisors), prime_list.size(), candidate, last, room_of(prime_list),
                              std::ref(handover));
    }
    for (;;) {
        found_batch batch;
        {
            std::unique_lock held(handover.lock);
            handover.changed.wait(held, [&] { return !handover.ready.empty() || handover.search_done; });
            if (handover.ready.empty()) {
                break;
            }
            batch = std::move(handover.ready.front());
            handover.ready.pop_front();
            handover.changed.notify_all();
        }
        char* file_end = file_text.get();
        char* console_end = console_text.get();
        for (const std::uint32_t prime : std::span(batch.primes.get(), batch.count)) {
            const std::size_t known_count = prime_list.size();
            prime_list.push_back(prime);
            file_end = write_decimal(prime_digits, file_end, prime);
            *file_end++ = '\n';
            if (shown != display::silent) {
                console_end = std::copy(progress_prefix.begin(), progress_prefix.end(), console_end);
                console_end = write_decimal(prime_digits, console_end, prime);
                console_end = std::copy(progress_middle.begin(), progress_middle.end(), console_end);
                console_end = write_decimal(count_digits, console_end, known_count);
            }
        }
        if (file_end != file_text.get()
            && !write_to_save_file(file, std::string_view(file_text.get(), static_cast<std::size_t>(file_end - file_text.get())))) {
            const std::lock_guard held(handover.lock);
            handover.recording_stopped = true;
            handover.changed.notify_all();
            return search_end::write_failed;
        }
        if (console_end != console_text.get()) {
            console.write(console_text.get(), console_end - console_text.get());
            console.flush();
        }
        candidate = batch.next_candidate;
        const std::lock_guard held(handover.lock);
        handover.spare_room.push_back(std::move(batch.primes));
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
