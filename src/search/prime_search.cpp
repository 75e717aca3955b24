#include "prime_search.hpp"

// The runs: the finder classifies the candidates on a thread of its own, and this thread, the
// recorder, appends each batch to the list, writes it to the save file, then to the console.

#include "batch_handover.hpp"
#include "decimal_text.hpp"
#include "prime_finder.hpp"
#include "save_file/stop_signals.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

constexpr std::string_view progress_prefix = "\rDernier nombre premier trouve : ";

enum class display { unlimited, progress, silent };

// What a run works on: the dialogue's state.
struct search_run {
    prime_list& primes;
    std::uint64_t& candidate; // the next candidate to test
    save_file& file;
    std::ostream& console;
};

// What the recorder makes of the batches: the save file's lines and the progress text.
struct batch_recorder {
    display shown;
    std::string progress_middle; // between the prime and the count
    // Uninitialised: only what a batch writes is touched.
    std::unique_ptr<char[]> file_text;
    std::unique_ptr<char[]> console_text;
    decimal_writer prime_digits;
    decimal_writer count_digits;
};

// The progress text is written out in pieces of this size, so that its buffer stays small.
constexpr std::size_t console_piece = std::size_t{1} << 20;

batch_recorder start_recorder(display shown, std::uint64_t last)
{
    batch_recorder recorder{shown, shown == display::progress ? "/" : "", nullptr, nullptr, {}, {}};
    if (shown == display::progress) {
        append_decimal(recorder.progress_middle, last);
    }
    recorder.progress_middle += " - Testes : ";
    // Buffers for a whole batch of lines, for a piece of progress text and one more step, and for
    // the bytes a fast copy writes past the end.
    constexpr std::size_t copy_slack = 32;
    const std::size_t progress_step = progress_prefix.size() + recorder.progress_middle.size() + 2 * max_decimal_digits;
    recorder.file_text = std::make_unique_for_overwrite<char[]>(batch_candidates * (max_decimal_digits + 1) + copy_slack);
    if (shown != display::silent) {
        recorder.console_text = std::make_unique_for_overwrite<char[]>(console_piece + progress_step + copy_slack);
    }
    return recorder;
}

enum class batch_end { recorded, write_failed, file_deleted };

// A batch reaches the list, then the save file in full, then the console, so that the console
// never shows a prime the file does not hold.
batch_end record_batch(batch_recorder& recorder, const found_batch& batch, const search_run& run)
{
    const std::span primes(batch.primes.get(), batch.count);
    const std::uint64_t known_before = run.primes.size();
    run.primes.append(primes);
    char* const file_end = write_decimal_lines(recorder.file_text.get(), primes);
    if (file_end != recorder.file_text.get()
        && !write_to_save_file(run.file, std::string_view(recorder.file_text.get(),
                                                          static_cast<std::size_t>(file_end - recorder.file_text.get())))) {
        return batch_end::write_failed;
    }
    if (!save_file_has_name(run.file)) {
        return batch_end::file_deleted;
    }
    if (recorder.shown != display::silent) {
        char* const piece = recorder.console_text.get();
        char* console_end = piece;
        std::uint64_t known_count = known_before;
        for (const std::uint32_t prime : primes) {
            console_end = std::copy(progress_prefix.begin(), progress_prefix.end(), console_end);
            console_end = write_decimal(recorder.prime_digits, console_end, prime);
            console_end = std::copy(recorder.progress_middle.begin(), recorder.progress_middle.end(), console_end);
            console_end = write_decimal(recorder.count_digits, console_end, known_count++);
            if (static_cast<std::size_t>(console_end - piece) >= console_piece) {
                run.console.write(piece, console_end - piece);
                console_end = piece;
            }
        }
        run.console.write(piece, console_end - piece);
        run.console.flush();
    }
    run.candidate = batch.next_candidate;
    return batch_end::recorded;
}

run_end end_of_batch(batch_end end)
{
    return end == batch_end::write_failed ? run_end::write_failed : run_end::file_deleted;
}

// One thread does it all when a second cannot be had: find a batch, record it, and so on.
run_end find_and_record_in_turn(prime_finder& finder, batch_recorder& recorder, const search_run& run)
{
    found_batch batch;
    while (!finder_done(finder)) {
        batch = find_next_batch(finder, std::move(batch));
        for (std::size_t chunk = 0; chunk < chunk_count(batch); ++chunk) {
            scan_chunk(batch, chunk);
        }
        if (const batch_end end = record_batch(recorder, batch, run); end != batch_end::recorded) {
            return end_of_batch(end);
        }
    }
    return run_end::limit_passed;
}

void find_on_own_thread(prime_finder& finder, batch_handover& handover)
{
    try {
        while (!finder_done(finder)) {
            if (!handover.hand_over(find_next_batch(finder, handover.take_spare_space()))) {
                return;
            }
        }
        handover.finish_search();
    } catch (...) {
        handover.finish_search(std::current_exception());
    }
}

// Stops the finder when the recording ends, however it ends, before its thread is joined.
struct finder_stop {
    batch_handover& handover;
    explicit finder_stop(batch_handover& stopped) : handover(stopped) {}
    ~finder_stop() { handover.stop_recording(); }
    finder_stop(const finder_stop&) = delete;
    finder_stop& operator=(const finder_stop&) = delete;
};

// Tests every odd candidate up to last, which may be 4294967295 itself, and records the primes.
// The finder classifies the candidates on a thread of its own while this one records.
run_end run_search(const search_run& run, std::uint64_t last, display shown)
{
    batch_recorder recorder = start_recorder(shown, last);
    prime_finder finder = start_finder(run.primes, run.candidate, last);
    batch_handover handover;
    std::jthread finder_thread;
    try {
        // The finder never takes the stop signals: they reach this thread, which holds them back
        // only while it writes to the save file, so they never cut a line in two.
        const stop_signals_held signals_held;
        finder_thread = std::jthread(find_on_own_thread, std::ref(finder), std::ref(handover));
    } catch (const std::system_error&) {
        return find_and_record_in_turn(finder, recorder, run);
    }
    const finder_stop stop(handover);
    while (const found_batch* const batch = handover.take_batch()) {
        if (const batch_end end = record_batch(recorder, *batch, run); end != batch_end::recorded) {
            return end_of_batch(end);
        }
        handover.give_back_space();
    }
    return run_end::limit_passed;
}

} // namespace

run_end run_unlimited(prime_list& primes, std::uint64_t& candidate, save_file& file,
                      std::ostream& console)
{
    console << "Rappel : CTRL+C pour arreter" << std::endl << "Calcul en cours des nombres premiers..." << std::endl;
    const run_end end = run_search({primes, candidate, file, console}, last_32_bit_number, display::unlimited);
    return end == run_end::limit_passed ? run_end::all_numbers_tested : end;
}

run_end run_progress(prime_list& primes, std::uint64_t& candidate, std::uint32_t limit,
                     save_file& file, std::ostream& console)
{
    console << "\nRappel : CTRL+C pour arreter" << std::endl;
    return run_search({primes, candidate, file, console}, limit, display::progress);
}

run_end run_silent(prime_list& primes, std::uint64_t& candidate, std::uint32_t limit,
                   save_file& file, std::ostream& console)
{
    console << "\nRappel : CTRL+C pour arreter" << std::endl << "Calcul en cours des nombres premiers..." << std::endl;
    return run_search({primes, candidate, file, console}, limit, display::silent);
}
