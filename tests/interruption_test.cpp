// Interruption torture: runs of premiers ended at random moments by Ctrl+C, a closed terminal,
// SIGTERM or SIGKILL, each resumed on the same file, some several times in a row, and finally
// run to a fixed limit. The file must then hold exactly the primes up to that limit, every time.
// Every choice (the stop, the run, its limit, the moment) comes from a fixed seed per test, shown
// in the test's name and output, so that a failing series is replayed by running the test again.

#include "terminal_session.hpp"
#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace transcript;

namespace {

using namespace std::chrono_literals;
using clock_type = terminal_session::clock;

constexpr std::uint32_t final_limit = 5'000'000;
// Unlimited runs start only below this prime, and their screen is left unread once the file
// reaches it: the program then stalls at its next progress text, still far below final_limit.
constexpr std::uint32_t unlimited_ceiling = 3'000'000;
constexpr int interruptions_per_seed = 30;
constexpr int longest_series = 4;
// The kernel copies a write into the file page by page and a kill stops it between two pages.
constexpr std::size_t page_size = 4096;

enum class stop { ctrl_c, hang_up, terminate, kill, kill_during_write };

struct stop_kind {
    stop how;
    const char* name;
    int signal; // the signal that ends the program
};

constexpr std::array<stop_kind, 5> stop_kinds = {{
    {stop::ctrl_c, "Ctrl+C", SIGINT},
    {stop::hang_up, "terminal closed", SIGHUP},
    {stop::terminate, "SIGTERM", SIGTERM},
    {stop::kill, "SIGKILL", SIGKILL},
    // A kill that lands while primes are being written leaves the file cut at a page boundary
    // inside what the run wrote. Such a landing is rare by chance, so the test cuts the file there.
    {stop::kill_during_write, "SIGKILL during a write", SIGKILL},
}};

const std::string& true_primes()
{
    static const std::string lines = prime_lines_up_to(final_limit);
    return lines;
}

std::uintmax_t ceiling_size()
{
    static const std::uintmax_t size = prime_lines_up_to(unlimited_ceiling).size();
    return size;
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

save_state inspect(const std::filesystem::path& file)
{
    return inspect_save_file(file, true_primes());
}

std::string limit_question(const save_state& before)
{
    return limit_prompt(before.last_prime + 1);
}

struct torture_counts {
    std::array<int, stop_kinds.size()> by_kind{};
    int cut_lines_removed = 0;
    int series = 0;
};

// One interruption, drawn before its run starts: the run, how and when it is stopped.
struct interruption {
    std::size_t kind_index; // in stop_kinds
    run_kind run;
    std::uint32_t limit;
    std::chrono::microseconds delay; // from the first key typed to the stop
    std::uint32_t page_draw;         // where a kill during a write cuts the file

    const stop_kind& kind() const { return stop_kinds[kind_index]; }
};

std::string description_of(const interruption& planned, const save_state& before)
{
    std::ostringstream description;
    description << planned.kind().name << " after " << planned.delay.count() << " us of a "
                << (before.exists ? "resumed " : "fresh ")
                << (planned.run == run_kind::unlimited      ? "unlimited run"
                        : planned.run == run_kind::progress ? "progress run to " + std::to_string(planned.limit)
                                                            : "silent run to " + std::to_string(planned.limit))
                << (before.exists ? ", the file holding primes up to " + std::to_string(before.last_prime) : "");
    return description.str();
}

// The questions after the start question, each with the answer the run takes.
std::vector<std::pair<std::string, std::string>> dialogue_of(const interruption& planned, const save_state& before)
{
    std::vector<std::pair<std::string, std::string>> dialogue = {
        {file_name_prompt(before.exists), save_name},
        {limit_question(before), planned.run == run_kind::unlimited ? "0" : std::to_string(planned.limit)},
    };
    if (planned.run != run_kind::unlimited) {
        dialogue.emplace_back(display_menu, planned.run == run_kind::progress ? "1" : "2");
    }
    return dialogue;
}

// Stops the run as kind says.
void stop_run(terminal_session& session, const stop_kind& kind)
{
    switch (kind.how) {
    case stop::ctrl_c:
        session.press_ctrl_c();
        break;
    case stop::hang_up:
        session.close_terminal();
        break;
    case stop::terminate:
    case stop::kill:
    case stop::kill_during_write:
        session.send_signal(kind.signal);
        break;
    }
}

class InterruptionTorture : public ::testing::TestWithParam<std::uint32_t> {
protected:
    // One run started on the save file (resumed when it exists) and stopped at a random moment.
    void run_and_interrupt(const temporary_folder& folder)
    {
        const std::filesystem::path file = folder / save_name;
        const save_state before = inspect(file);
        const interruption planned = draw_interruption(before);
        SCOPED_TRACE(description_of(planned, before));

        terminal_session session(folder.path);
        ASSERT_TRUE(session.wait_for(start_prompt)) << session.screen();
        const auto moment = clock_type::now() + planned.delay;
        session.type(start_answer(before.exists) + "\r");
        answer_until(session, dialogue_of(planned, before), before, moment);
        session.watch_until(moment, [&] {
            // An unlimited run's screen is left unread once its file reaches the ceiling: it stalls there.
            std::error_code missing;
            const std::uintmax_t size = std::filesystem::file_size(file, missing);
            return planned.run != run_kind::unlimited || missing || size < ceiling_size();
        });
        stop_run(session, planned.kind());

        const run_result ending = session.wait_for_end(10s);
        EXPECT_EQ(ending.signal, planned.kind().signal) << "exit status " << ending.exit_status << ", screen:\n"
                                                        << tail_of(ending.output);
        if (planned.kind().how == stop::kill_during_write) {
            cut_at_a_page_boundary(file, before.content.size(), planned.page_draw);
        }
        check_left_file(inspect(file), before, true_primes(), planned.kind().signal == SIGKILL);
        ++counts_.by_kind[planned.kind_index];
    }

    interruption draw_interruption(const save_state& before)
    {
        // Every run takes the same draws whatever the files hold, so a seed always makes the same choices.
        const std::array<std::uint32_t, 6> draws = {draw(), draw(), draw(), draw(), draw(), draw()};
        const bool unlimited_allowed = before.last_prime < unlimited_ceiling;
        // Now and then a moment within the first milliseconds: the dialogue, the opening, the load.
        const bool early = pick(draws[3], 0, 5) == 0;
        return {pick(draws[0], 0, stop_kinds.size() - 1),
                static_cast<run_kind>(pick(draws[1], unlimited_allowed ? 0 : 1, 2)),
                pick(draws[2], before.last_prime + 1, final_limit),
                std::chrono::microseconds(pick(draws[4], 0, early ? 5'000 : 150'000)), draws[5]};
    }

    // Answers each question as it shows, until the moment passes; on a resume, the limit question
    // shows whether a cut last line was reported removed.
    void answer_until(terminal_session& session, const std::vector<std::pair<std::string, std::string>>& dialogue,
                      const save_state& before, clock_type::time_point moment)
    {
        for (const auto& [question, answer] : dialogue) {
            const std::optional<std::string> shown = session.wait_for(question, moment);
            if (!shown) {
                return;
            }
            if (question == limit_question(before) && before.exists) {
                EXPECT_EQ(contains(*shown, incomplete_line_cut), before.cut_line) << *shown;
                counts_.cut_lines_removed += before.cut_line ? 1 : 0;
            }
            session.type(answer + "\r");
        }
    }

    // Cuts what the run wrote after written_before at one of its page boundaries, if it has any.
    void cut_at_a_page_boundary(const std::filesystem::path& file, std::size_t written_before, std::uint32_t page_draw)
    {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(file, missing);
        const std::size_t first_page = written_before / page_size + 1;
        if (missing || size <= first_page * page_size) {
            return;
        }
        const auto last_page = static_cast<std::size_t>((size - 1) / page_size); // a few megabytes at most
        std::filesystem::resize_file(file, page_size * pick(page_draw, first_page, last_page));
    }

    std::uint32_t draw() { return static_cast<std::uint32_t>(random_()); }

    std::mt19937 random_{GetParam()};
    torture_counts counts_;
};

TEST_P(InterruptionTorture, EveryInterruptedSeriesResumesToTheTruePrimes)
{
    std::cout << "seed " << GetParam() << std::endl;
    RecordProperty("seed", std::to_string(GetParam()));
    int interruptions = 0;
    while (interruptions < interruptions_per_seed && !HasFailure()) {
        temporary_folder folder;
        const int series =
            std::min(static_cast<int>(pick(draw(), 1, longest_series)), interruptions_per_seed - interruptions);
        SCOPED_TRACE("series " + std::to_string(counts_.series + 1) + " of seed " + std::to_string(GetParam()));
        for (int run = 0; run < series && !HasFailure(); ++run) {
            run_and_interrupt(folder);
        }
        if (!HasFailure()) {
            counts_.cut_lines_removed += finish_to_the_limit(folder.path, final_limit, true_primes()) ? 1 : 0;
        }
        interruptions += series;
        ++counts_.series;
    }

    std::cout << "seed " << GetParam() << ": " << interruptions << " interruptions in " << counts_.series
              << " series (";
    for (std::size_t kind = 0; kind < stop_kinds.size(); ++kind) {
        std::cout << (kind == 0 ? "" : ", ") << stop_kinds[kind].name << " " << counts_.by_kind[kind];
    }
    std::cout << "), " << counts_.cut_lines_removed << " cut lines removed on resume" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Seeds, InterruptionTorture, ::testing::Values(20240601u, 7u, 1234567u, 99991u));

} // namespace
