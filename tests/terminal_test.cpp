// premiers on a real terminal: every prompt shows before the program waits for its answer, the
// progress shows while the search runs, and Ctrl+C ends a run with every recorded prime kept.

#include "terminal_session.hpp"
#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

using namespace transcript;

namespace {

using namespace std::chrono_literals;

// One step of the dialogue: what must be on the screen, then what the user types before Enter.
struct exchange {
    std::string shown;
    std::string typed;
};

// Waits for each text in turn and types its answer only once the text is on the screen.
void hold_dialogue(terminal_session& session, const std::vector<exchange>& exchanges)
{
    for (const exchange& step : exchanges) {
        ASSERT_TRUE(session.wait_for(step.shown))
            << "not on the screen: " << step.shown << "\nscreen since the last answer: " << session.screen();
        session.type(step.typed + "\r");
    }
}

struct dialogue_case {
    const char* name;
    std::string save_file_before;    // empty: there is no save file yet
    std::vector<exchange> exchanges; // up to the answer to the display menu
    std::string report;
    std::uint32_t limit;
};

const std::vector<dialogue_case> dialogue_cases = {
    {"fresh start, progress run to 30",
     "",
     {{start_prompt, "n"}, {save_name_prompt, save_name}, {file_opened + limit_prompt(4), "30"}, {display_menu, "1"}},
     progress({{29, 9}}, 30) + closing_report(29),
     30},
    {"resume, an answer that is not a number, a limit too small, silent run",
     "2\n3\n5\n7\n",
     {{start_prompt, "o"},
      {load_name_prompt, save_name},
      {limit_prompt(8), "abc"},
      {not_a_number, "5"},
      {limit_too_small(8), "20"},
      {display_menu, "2"}},
     closing_report(19),
     20},
};

TEST(TerminalDialogue, EachPromptIsOnTheScreenBeforeItsAnswerIsTyped)
{
    for (const dialogue_case& dialogue : dialogue_cases) {
        SCOPED_TRACE(dialogue.name);
        temporary_folder folder;
        if (!dialogue.save_file_before.empty()) {
            write_file(folder / save_name, dialogue.save_file_before);
        }
        terminal_session session(folder.path);
        ASSERT_NO_FATAL_FAILURE(hold_dialogue(session, dialogue.exchanges));
        ASSERT_TRUE(session.wait_for(dialogue.report)) << session.screen();

        // The report stays on the screen until the user presses Enter.
        session.watch_until(terminal_session::clock::now() + 200ms, [] { return true; });
        EXPECT_FALSE(session.has_ended());
        session.type("\r");
        const run_result ending = session.wait_for_end();
        EXPECT_EQ(ending.exit_status, 0);
        EXPECT_EQ(read_file(folder / save_name), prime_lines_up_to(dialogue.limit));
    }
}

// The lines of text that end with a line feed, and the last number among them.
struct whole_lines {
    std::string text;
    std::uint32_t last = 0;
};

whole_lines whole_lines_of(const std::string& saved)
{
    whole_lines whole;
    whole.text = saved.substr(0, saved.rfind('\n') + 1);
    if (!whole.text.empty()) {
        whole.last = last_line_number(whole.text);
    }
    return whole;
}

struct interrupted_run {
    const char* name;
    std::vector<exchange> start; // the answers from the limit prompt on
};

const std::vector<interrupted_run> interrupted_runs = {
    {"unlimited run", {{limit_prompt(4), "0"}}},
    {"progress run", {{limit_prompt(4), "4000000000"}, {display_menu, "1"}}},
};

TEST(TerminalInterrupt, CtrlCEndsTheRunAndEveryWholeLineOfTheFileIsThePrimesInOrder)
{
    for (const interrupted_run& run : interrupted_runs) {
        SCOPED_TRACE(run.name);
        temporary_folder folder;
        terminal_session session(folder.path);
        ASSERT_NO_FATAL_FAILURE(hold_dialogue(session, {{start_prompt, "n"}, {save_name_prompt, save_name}}));
        ASSERT_NO_FATAL_FAILURE(hold_dialogue(session, run.start));
        ASSERT_TRUE(session.wait_for(progress_prefix)) << session.screen();

        session.press_ctrl_c();
        const run_result ending = session.wait_for_end(5s);
        EXPECT_EQ(ending.signal, SIGINT);
        const whole_lines saved = whole_lines_of(read_file(folder / save_name));
        ASSERT_GE(saved.last, 5u) << "the progress was shown before the prime was in the file";
        EXPECT_EQ(saved.text, prime_lines_up_to(saved.last));
    }
}

} // namespace
