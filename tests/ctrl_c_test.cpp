// Ctrl+C through pipes, which reaches a Windows build under wine too (wine turns the SIGINT sent
// to it into the console's Ctrl+C): a silent run, a run with progress, an unlimited run and the
// loading of a resume, each stopped at random moments. Every file left must hold whole lines of
// true primes in order, and resume to exactly the primes up to a fixed limit. The moments come
// from a fixed seed, shown in the output, so that a failing stop is replayed by running again.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace transcript;

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t seed = 20250601;
constexpr std::uint32_t final_limit = 40'000'000;
// The file a resume loads: several megabytes, so that the loading lasts long enough to be hit.
constexpr std::uint32_t loaded_limit = 20'000'000;
// An unlimited run is stopped once its file reaches the primes up to this at the latest, so that
// it stays below final_limit whatever the machine's speed.
constexpr std::uint32_t unlimited_ceiling = 30'000'000;
constexpr int stops_per_case = 3;

const std::string& true_primes()
{
    static const std::string lines = prime_lines_up_to(final_limit);
    return lines;
}

struct ctrl_c_case {
    const char* name;
    run_kind run;
    bool resume; // of a file of the primes up to loaded_limit, else a fresh start
    // The stop comes within the longest delay after this text shows.
    const std::string& moment_text;
    std::chrono::milliseconds longest_delay;
    // A stop that comes before this text shows hit the part of the run tested.
    std::string hit_before;
};

const std::vector<ctrl_c_case> cases = {
    {"silent run", run_kind::silent, false, silent_run_start, 100ms, "Termine"},
    {"run with progress", run_kind::progress, false, progress_run_start, 300ms, "Termine"},
    {"unlimited run", run_kind::unlimited, false, unlimited_run_start, 300ms, "Termine"},
    {"loading of a resume", run_kind::silent, true, loading, 100ms, loaded},
};

std::string answers(const ctrl_c_case& tested)
{
    if (tested.run == run_kind::unlimited) {
        return start_answer(tested.resume) + "\n" + save_name + "\n0\n";
    }
    return run_answers(tested.resume, final_limit, tested.run == run_kind::progress ? 1 : 2);
}

bool shows(const std::string& output, const std::string& text)
{
    return with_lf_line_ends(output).find(text) != std::string::npos;
}

// How a case's stops went: how many came before hit_before showed, how many of all ended by the
// wine server's SIGKILL (ended_by_ctrl_c says why that counts as the stop), and how many wine left
// hung, which the test ended.
struct stop_counts {
    int hits = 0;
    int killed_by_wine_server = 0;
    int hung_in_wine = 0;
};

// Whether a program still running long after Ctrl+C may be wine's doing rather than the
// program's. Wine's handler of the signal starts the thread that runs the console's handler, and
// starting a thread takes glibc's allocator lock: when the signal interrupts a thread inside
// wine's own file calls, which allocate (the directory scan of a file's opening, in a loading),
// holding that lock, the process waits for it for good, with none of the program's code running
// (seen once in about 5,500 stops during a loading, the one thread left in malloc's lock under
// wine's signal handler). Only there, for a stop that came before the loading ended (hit):
// elsewhere, and on this system always, it is a fault.
bool may_hang_in_wine(const ctrl_c_case& tested, bool hit)
{
    return program_is_windows_build() && tested.resume && hit;
}

// Runs the case once, sending SIGINT delay after its moment text shows (or once an unlimited
// run's file reaches the ceiling), and counts the stop.
void run_and_stop(const temporary_folder& folder, const ctrl_c_case& tested, std::chrono::microseconds delay,
                  stop_counts& counts)
{
    const std::filesystem::path file = folder / save_name;
    const save_state before = inspect_save_file(file, true_primes());
    static const std::uintmax_t ceiling = prime_lines_up_to(unlimited_ceiling).size();

    using clock = std::chrono::steady_clock;
    std::atomic<bool> moment_shown = false;
    std::atomic<clock::rep> shown_at = 0;
    std::atomic<bool> outlived_ctrl_c = false;
    stoppable_thread stopper;
    start_options options;
    options.on_start = [&](pid_t program) {
        auto sender = std::make_shared<signal_sender>(program);
        stopper.start([&, sender](const std::atomic<bool>& stopping) {
            for (; !stopping; std::this_thread::sleep_for(1ms)) {
                std::error_code missing;
                const bool at_ceiling =
                    tested.run == run_kind::unlimited && std::filesystem::file_size(file, missing) >= ceiling;
                const bool due =
                    moment_shown && clock::now() >= clock::time_point(clock::duration(shown_at.load())) + delay;
                if (at_ceiling || due) {
                    sender->send(SIGINT);
                    // A program still running long after is ended here: an unlimited run prints
                    // every prime, which the test keeps, and would fill the memory by the time
                    // the run's own limit ends it.
                    const auto given_up_at = clock::now() + std::chrono::seconds(seconds_allowed(3));
                    while (!stopping && clock::now() < given_up_at) {
                        std::this_thread::sleep_for(10ms);
                    }
                    if (!stopping) {
                        outlived_ctrl_c = true;
                        sender->send(SIGKILL);
                    }
                    return;
                }
            }
        });
    };
    std::size_t searched = 0;
    const run_result run = run_premiers(
        folder.path, answers(tested), 60,
        [&](const std::string& output) {
            // Only the new part and a text's length before it: the progress makes the output long.
            const std::size_t from =
                searched > tested.moment_text.size() * 2 ? searched - tested.moment_text.size() * 2 : 0;
            searched = output.size();
            if (!moment_shown && shows(output.substr(from), tested.moment_text)) {
                shown_at = clock::now().time_since_epoch().count();
                moment_shown = true;
            }
        },
        options);
    stopper.stop();

    const bool hit = !shows(run.output, tested.hit_before);
    counts.hits += hit ? 1 : 0;
    const bool hung_in_wine = outlived_ctrl_c && may_hang_in_wine(tested, hit);
    counts.hung_in_wine += hung_in_wine ? 1 : 0;
    EXPECT_FALSE(outlived_ctrl_c && !hung_in_wine) << "premiers still ran " << seconds_allowed(3) << " s after Ctrl+C";
    // The test's own SIGKILL of a program that outlived Ctrl+C is not the wine server's.
    counts.killed_by_wine_server += program_is_windows_build() && run.signal == SIGKILL && !outlived_ctrl_c ? 1 : 0;
    if (hit) {
        EXPECT_TRUE(ended_by_ctrl_c(run)) << ending_of(run) << "\n" << tail_of(with_lf_line_ends(run.output));
    } else {
        EXPECT_TRUE(run.exit_status == 0 || ended_by_ctrl_c(run)) << ending_of(run);
    }
    check_left_file(inspect_save_file(file, true_primes()), before, true_primes(), false);
}

TEST(CtrlC, StopsAtAnyMomentLeaveWholeLinesOfTruePrimesThatResumeToTheTruePrimes)
{
    std::cout << "seed " << seed << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    const std::string loaded_file = prime_lines_up_to(loaded_limit);
    for (const ctrl_c_case& tested : cases) {
        stop_counts counts;
        for (int stop = 0; stop < stops_per_case && !HasFailure(); ++stop) {
            const auto delay = std::chrono::microseconds(
                pick(static_cast<std::uint32_t>(random()), 0,
                     static_cast<std::uint64_t>(std::chrono::microseconds(tested.longest_delay).count())));
            SCOPED_TRACE(std::string(tested.name) + ", Ctrl+C " + std::to_string(delay.count()) + " us after \""
                         + tail_of(tested.moment_text) + "\" (seed " + std::to_string(seed) + ")");
            temporary_folder folder;
            if (tested.resume) {
                write_file(folder / save_name, with_program_line_ends(loaded_file));
            }
            run_and_stop(folder, tested, delay, counts);
            if (!HasFailure()) {
                finish_to_the_limit(folder.path, final_limit, true_primes());
            }
        }
        std::cout << tested.name << ": " << counts.hits << " of " << stops_per_case << " stops came before \""
                  << tail_of(tested.hit_before) << "\" showed";
        if (program_is_windows_build()) {
            std::cout << ", " << counts.killed_by_wine_server << " ended by the wine server's SIGKILL, "
                      << counts.hung_in_wine << " left hung by wine";
        }
        std::cout << std::endl;
    }
}

} // namespace
