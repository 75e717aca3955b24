#include "prime_search.hpp"

// The runs: the finder classifies the candidates on a thread of its own, the text thread writes
// the save file's lines of each batch where a third processor can run it, and this thread, the
// recorder, appends the batches to the list, writes them to the save file, a few in one write,
// then to the console.

#include "batch_handover.hpp"
#include "search/variants/candidate_bits.hpp"
#include "search/text/decimal_text.hpp"
#include "prime_finder.hpp"
#include "platform/stop_signals.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view progress_prefix = "\rDernier nombre premier trouve : ";

enum class display { unlimited, progress, silent };

// What a run works on: the dialogue's state.
struct dialogue_state {
    prime_list& primes;
    std::uint64_t& candidate; // the next candidate to test
    save_file& file;
    std::ostream& console;
};

// What the recorder makes of the batches: the progress text. The save file's lines come with
// the batches.
struct batch_recorder {
    display shown;
    progress_lines progress; // the prime and the count it was tested against
    // Uninitialised: only what a batch writes is touched.
    std::unique_ptr<char[]> console_text;
};

// The progress text is written out in pieces of about this size, small enough to stay in the
// processor's cache while the kernel copies them.
constexpr std::size_t console_piece = std::size_t{1} << 18;

// The text thread's stack: it writes lines with a few small frames, and a small stack leaves the
// address space to the batches.
constexpr std::size_t text_thread_stack_bytes = std::size_t{256} << 10;

batch_recorder start_recorder(display shown, std::uint64_t last)
{
    std::string middle = shown == display::progress ? "/" : "";
    if (shown == display::progress) {
        append_decimal(middle, last);
    }
    middle += " - Testes : ";
    batch_recorder recorder{shown, progress_lines(progress_prefix, middle), nullptr};
    // Room for a piece of progress text and the lines of one more chunk, every candidate of it a
    // prime, with the bytes a fast copy writes past them.
    if (shown != display::silent) {
        // Left uninitialised (new char[], not make_unique): only the pages written are taken.
        recorder.console_text = std::unique_ptr<char[]>(
            new char[console_piece + chunk_words * 64 * recorder.progress.line_room() + progress_line_slack]);
    }
    return recorder;
}

// Appends the batch's primes to the list: as numbers only while the list keeps its entries.
void append_batch(prime_list& primes, const found_batch& batch)
{
    std::size_t kept = 0;
    if (primes.keeps_more()) {
        visit_primes(batch, [&](std::uint32_t prime) {
            if (primes.keeps_more()) {
                primes.append(prime);
                ++kept;
            }
        });
    }
    primes.append_past_kept(batch.count - kept, batch.last_prime);
}

enum class batch_end { recorded, write_failed, file_deleted };

// Writes the batch's progress lines to the console, the first with known_count, which goes up by
// one a line.
void show_batch(batch_recorder& recorder, const found_batch& batch, std::uint64_t& known_count, std::ostream& console)
{
    char* const piece = recorder.console_text.get();
    char* console_end = piece;
    for (std::size_t begin = 0; begin < batch.standing.size(); begin += chunk_words) {
        const std::span words(batch.standing.data() + begin,
                              std::min(batch.standing.size(), begin + chunk_words) - begin);
        console_end = write_progress_lines(recorder.progress, console_end, words,
                                           candidate_of_bit(batch.first_candidate, begin, 0), known_count);
        if (static_cast<std::size_t>(console_end - piece) >= console_piece) {
            console.write(piece, console_end - piece);
            console_end = piece;
        }
    }
    console.write(piece, console_end - piece);
}

// Batches reach the list, then the save file in full, in one write, then the console, so that the
// console never shows a prime the file does not hold.
batch_end record_batches(batch_recorder& recorder, std::span<const found_batch* const> batches,
                         const dialogue_state& state)
{
    std::uint64_t known_count = state.primes.size();
    std::array<std::string_view, batches_a_write> lines{};
    std::size_t texts = 0;
    for (const found_batch* const batch : batches) {
        append_batch(state.primes, *batch);
        if (const std::string_view text = save_file_lines(*batch); !text.empty()) {
            lines[texts++] = text;
        }
    }
    if (texts != 0 && !state.file.write(std::span(lines.data(), texts))) {
        return batch_end::write_failed;
    }
    if (!state.file.has_name()) {
        return batch_end::file_deleted;
    }
    if (recorder.shown != display::silent) {
        for (const found_batch* const batch : batches) {
            show_batch(recorder, *batch, known_count, state.console);
        }
        state.console.flush();
    }
    state.candidate = batches.back()->next_candidate;
    return batch_end::recorded;
}

run_end end_of_batch(batch_end end)
{
    return end == batch_end::write_failed ? run_end::write_failed : run_end::file_deleted;
}

// One thread does it all when a second cannot be had: find a batch, record it, and so on.
run_end find_and_record_in_turn(prime_finder& finder, batch_recorder& recorder, const dialogue_state& state)
{
    found_batch batch;
    batch.text.space = make_text_space();
    while (!finder.done()) {
        batch = finder.find_next_batch(std::move(batch));
        lay_out_lines(batch);
        for (std::size_t chunk = 0; chunk < chunk_count(batch); ++chunk) {
            write_chunk_lines(batch, chunk);
        }
        const found_batch* const recorded = &batch;
        if (const batch_end end = record_batches(recorder, {&recorded, 1}, state); end != batch_end::recorded) {
            return end_of_batch(end);
        }
    }
    return run_end::limit_passed;
}

void find_on_own_thread(prime_finder& finder, batch_handover& handover)
{
    try {
        while (!finder.done()) {
            if (!handover.hand_over(finder.find_next_batch(handover.take_spare_space()))) {
                return;
            }
        }
        handover.finish_search();
    } catch (...) {
        handover.finish_search(std::current_exception());
    }
}

// Stops the finder and the text thread when the recording ends, however it ends, before their
// threads are joined.
struct finder_stop {
    batch_handover& handover;
    explicit finder_stop(batch_handover& stopped) : handover(stopped) {}
    ~finder_stop() { handover.stop_recording(); }
    finder_stop(const finder_stop&) = delete;
    finder_stop& operator=(const finder_stop&) = delete;
};

// Tests every odd candidate up to last, which may be 4294967295 itself, and records the primes.
// The finder classifies the candidates and the text thread writes their lines, each on a thread
// of its own, while this one records.
run_end run_search(const dialogue_state& state, std::uint64_t last, display shown)
{
    batch_recorder recorder = start_recorder(shown, last);
    state.primes.make_room_for_kept_entries();
    prime_finder finder(state.primes, state.candidate, last);
    batch_handover handover;
    joined_thread finder_thread;
    joined_thread text_thread;
    try {
        // The stop signals reach this thread, which holds them back only while it writes to the
        // save file, so they never cut a line in two.
        finder_thread = start_thread_without_stops([&finder, &handover] { find_on_own_thread(finder, handover); });
    } catch (const std::system_error&) {
        return find_and_record_in_turn(finder, recorder, state);
    }
    const finder_stop stop(handover);
    // On two processors or fewer, a third thread would take turns with the other two: the lines
    // are then written by the finder and the recorder, which share them.
    if (processors_to_run_on() > 2) {
        try {
            text_thread = start_thread_without_stops(
                [&handover] {
                    while (handover.write_next_lines()) {
                    }
                },
                text_thread_stack_bytes);
        } catch (const std::system_error&) {
            // Without it, the finder and this thread write the lines, as on two processors.
        }
    }
    for (std::span<const found_batch* const> batches = handover.take_batches(); !batches.empty();
         batches = handover.take_batches()) {
        if (const batch_end end = record_batches(recorder, batches, state); end != batch_end::recorded) {
            return end_of_batch(end);
        }
        handover.give_back_space();
    }
    return run_end::limit_passed;
}

} // namespace

run_end run_unlimited(prime_list& primes, std::uint64_t& candidate, save_file& file, std::ostream& console)
{
    console << "Rappel : CTRL+C pour arreter" << std::endl << "Calcul en cours des nombres premiers..." << std::endl;
    const run_end end = run_search({primes, candidate, file, console}, last_32_bit_number, display::unlimited);
    return end == run_end::limit_passed ? run_end::all_numbers_tested : end;
}

run_end run_progress(prime_list& primes, std::uint64_t& candidate, std::uint32_t limit, save_file& file,
                     std::ostream& console)
{
    console << "\nRappel : CTRL+C pour arreter" << std::endl;
    return run_search({primes, candidate, file, console}, limit, display::progress);
}

run_end run_silent(prime_list& primes, std::uint64_t& candidate, std::uint32_t limit, save_file& file,
                   std::ostream& console)
{
    console << "\nRappel : CTRL+C pour arreter" << std::endl << "Calcul en cours des nombres premiers..." << std::endl;
    return run_search({primes, candidate, file, console}, limit, display::silent);
}
