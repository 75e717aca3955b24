// Fresh starts of the real program through pipes: its whole console output, the files it leaves
// and its exit status, compared byte for byte with what the user must see.

#include "transcript_texts.hpp"
#include "program_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>
#include <string>
#include <vector>

using namespace transcript;

namespace {

// Console text from the menu to the closing report for limit 7 with progress shown. It starts at
// the menu, so a case puts before it whatever the limit question shows, refusals included. In the
// progress pairs the second number goes up by one with each prime: 2 at 5, 3 at 7.
std::string progress_run_to_7()
{
    return display_menu + progress_run_start + progress({{5, 2}, {7, 3}}, 7) + closing_report(7);
}

// Same span as progress_run_to_7 with no progress lines, so a test using it fails if any progress
// is shown.
std::string silent_run_to_7()
{
    return display_menu + silent_run_start + closing_report(7);
}

// In each case the fields are the name, the typed input, the whole expected console output, the
// exit status and the files left in the folder. An optional sixth field, used in save_file_cases,
// gives the files present before the run.
std::vector<transcript_case> answer_cases()
{
    // In these inputs the last empty line answers the closing pause. Limit 4 is the smallest
    // accepted: it leaves only the seed lines and reports 3, as limit 30 reports 29. In "non" the
    // start question takes just the first letter, so "on" stays to be read as the file name, and
    // the primes land in a file called "on". Answers may be separated by spaces or by line ends
    // with the same result. The limits 3, 0 and 1 each bring the too small message once before 7
    // is accepted.
    return {
        {"answer_n_limit_4_tests_nothing",
         "n\nprimes.txt\n4\n1\n\n",
         fresh_start_until_limit() + display_menu + progress_run_start + closing_report(3),
         0,
         {{"primes.txt", seed_lines}}},
        {"answer_N_limit_7_is_inclusive",
         "N\nprimes.txt\n7\n1\n\n",
         fresh_start_until_limit() + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
        {"answer_O_limit_30",
         "O\nprimes.txt\n30\n2\n\n",
         fresh_start_until_limit() + display_menu + silent_run_start + closing_report(29),
         0,
         {{"primes.txt", fixture_text("fresh_run/primes_to_30.txt")}}},
        {"answer_x_every_answer_on_one_line",
         "x primes.txt 7 1\n\n",
         fresh_start_until_limit() + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
        {"non_is_n_then_the_file_name_on",
         "non\n7\n1\n\n",
         fresh_start_until_limit() + progress_run_to_7(),
         0,
         {{"on", primes_to_7}}},
        {"limit_plus_7_is_7",
         "n primes.txt +7 1\n\n",
         fresh_start_until_limit() + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
        {"limit_plus_30_is_30",
         "n primes.txt +30 2\n\n",
         fresh_start_until_limit() + display_menu + silent_run_start + closing_report(29),
         0,
         {{"primes.txt", fixture_text("fresh_run/primes_to_30.txt")}}},
        {"limits_below_4_and_a_later_0_asked_again",
         "n primes.txt\n3\n0\n1\n7\n1\n\n",
         fresh_start_until_limit() + limit_too_small(4) + limit_too_small(4) + limit_too_small(4) + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
    };
}

// Covers both sides of the border between the two displays: choices up to 1 show progress, choices
// from 2 up are silent, as far as the ends of the signed 32-bit range.
std::vector<transcript_case> display_choice_cases()
{
    std::vector<transcript_case> cases;
    // Each pair holds a name and the typed choice. They differ because gtest allows only letters,
    // digits and underscores in a test name, so "-3" goes by minus_3.
    const std::vector<std::pair<std::string, std::string>> progress_choices = {
        {"0", "0"}, {"minus_3", "-3"}, {"1", "1"}, {"lowest", "-2147483648"}};
    const std::vector<std::pair<std::string, std::string>> silent_choices = {
        {"2", "2"}, {"7", "7"}, {"plus_2", "+2"}, {"highest", "2147483647"}};
    for (const auto& [name, choice] : progress_choices) {
        cases.push_back({"display_choice_" + name + "_shows_progress",
                         "n primes.txt 7 " + choice + "\n\n",
                         fresh_start_until_limit() + progress_run_to_7(),
                         0,
                         {{"primes.txt", primes_to_7}}});
    }
    for (const auto& [name, choice] : silent_choices) {
        cases.push_back({"display_choice_" + name + "_is_silent",
                         "n primes.txt 7 " + choice + "\n\n",
                         fresh_start_until_limit() + silent_run_to_7(),
                         0,
                         {{"primes.txt", primes_to_7}}});
    }
    return cases;
}

// Each refused answer is followed on its line by an answer that would be accepted: the rest of
// the line must be thrown away with it.
std::vector<transcript_case> invalid_number_cases()
{
    std::vector<transcript_case> cases;
    // 4294967296 is 2^32, one past the largest 32-bit limit: it must be refused, not cut down to
    // 0.
    const std::vector<std::pair<std::string, std::string>> bad_limits = {
        {"abc", "abc"}, {"minus_1", "-1"},       {"12abc", "12abc"}, {"2_to_the_32", "4294967296"},
        {"1_5", "1.5"}, {"plus_minus_7", "+-7"}, {"plus_alone", "+"}};
    for (const auto& [name, limit] : bad_limits) {
        // With "abc 5" and then "7 1", keeping the rest of the line would make 5 the limit and end
        // the run early. The expected run to 7 proves that 5 was dropped.
        cases.push_back({"limit_" + name + "_refused",
                         "n primes.txt\n" + limit + " 5\n7 1\n\n",
                         fresh_start_until_limit() + not_a_number + progress_run_to_7(),
                         0,
                         {{"primes.txt", primes_to_7}}});
    }
    // The two large numbers lie one step outside the signed 32-bit range, at either end.
    const std::vector<std::pair<std::string, std::string>> bad_choices = {
        {"abc", "abc"}, {"1_5", "1.5"}, {"2_to_the_31", "2147483648"}, {"below_lowest", "-2147483649"}};
    for (const auto& [name, choice] : bad_choices) {
        // The text is spelled out here because the refusal falls between the menu and the start of
        // the run, where progress_run_to_7 leaves no room for it. The menu is expected once: it is
        // not shown again after a refusal. Were the 2 after the refused word kept, the run would
        // be silent.
        cases.push_back({"display_choice_" + name + "_refused",
                         "n primes.txt 7\n" + choice + " 2\n1\n\n",
                         fresh_start_until_limit() + display_menu + not_a_number + progress_run_start
                             + progress({{5, 2}, {7, 3}}, 7) + closing_report(7),
                         0,
                         {{"primes.txt", primes_to_7}}});
    }
    // Reaches the refusal from the question asked again after a too small limit, which must check
    // its answer as strictly as the first one.
    cases.push_back({"limit_refused_after_too_small_message",
                     "n primes.txt\n3\nabc 5\n7 1\n\n",
                     fresh_start_until_limit() + limit_too_small(4) + not_a_number + progress_run_to_7(),
                     0,
                     {{"primes.txt", primes_to_7}}});
    return cases;
}

// Answers are read up to 4096 characters. A longer word is read to its end all the same: its
// first part must never pass for a whole answer, nor its rest for the next one.
std::vector<transcript_case> long_word_cases()
{
    // Zeros in front do not change a number's value, so they lengthen an answer to an exact size.
    // 4095 of them and a 7 make a word of 4096 characters, the longest accepted. 4096 of them and
    // "30" make 4098: cut at the limit, that word would read as 0 and leave 30 for the next
    // question.
    const std::string zeros(4096, '0');
    // Too long for one answer, whether the file is to be created or loaded. The refused name ends
    // the program with status 1, and the folder must stay empty.
    const std::string long_name(5000, 'a');
    return {
        {"limit_of_4096_characters_read",
         "n primes.txt " + zeros.substr(1) + "7 1\n\n",
         fresh_start_until_limit() + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
        {"limit_past_4096_characters_refused_never_unlimited",
         "n primes.txt " + zeros + "30 1\n7 1\n\n",
         fresh_start_until_limit() + not_a_number + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
        {"display_choice_past_4096_characters_refused",
         "n primes.txt 7 " + zeros + "2\n1\n\n",
         fresh_start_until_limit() + display_menu + not_a_number + progress_run_start + progress({{5, 2}, {7, 3}}, 7)
             + closing_report(7),
         0,
         {{"primes.txt", primes_to_7}}},
        {"file_name_past_4096_characters_refused",
         "n " + long_name + " 7 1\n\n",
         banner + start_prompt + save_name_prompt + open_failure,
         1,
         {}},
        {"load_name_past_4096_characters_refused",
         "o " + long_name + " 7 1\n\n",
         banner + start_prompt + load_name_prompt + load_failure,
         1,
         {}},
    };
}

// Input that stops before the last question is answered ends the program with a message and status
// 1.
std::vector<transcript_case> end_of_input_cases()
{
    const std::string at_limit = fresh_start_until_limit();
    const std::string at_choice = at_limit + display_menu;
    // The seed lines are saved as soon as the file is opened, before the limit is asked. So input
    // ending at the limit question or later leaves them in the file, while input ending earlier
    // leaves the folder empty.
    const folder_map seeded = {{"primes.txt", seed_lines}};
    // In "abc 7" and "x 1" the second word goes with the refused one, so the program meets the end
    // of input instead of taking it as an answer. A last word with no line end after it, like the
    // 1 of "n primes.txt 7 1", still counts.
    return {
        {"input_ends_at_start_question", "", banner + start_prompt + input_ended, 1, {}},
        {"input_of_blanks_ends_at_start_question", " \n\t\n", banner + start_prompt + input_ended, 1, {}},
        {"input_ends_at_file_name", "n\n", banner + start_prompt + save_name_prompt + input_ended, 1, {}},
        {"input_ends_at_limit", "n primes.txt\n", at_limit + input_ended, 1, seeded},
        {"input_ends_after_too_small_limit", "n primes.txt 3\n", at_limit + limit_too_small(4) + input_ended, 1,
         seeded},
        {"input_ends_after_refused_limit", "n primes.txt abc 7\n", at_limit + not_a_number + input_ended, 1, seeded},
        {"input_ends_at_display_choice", "n primes.txt 7\n", at_choice + input_ended, 1, seeded},
        {"input_ends_after_refused_display_choice", "n primes.txt 7 x 1\n", at_choice + not_a_number + input_ended, 1,
         seeded},
        // The closing pause may meet the end of input: that is a normal end.
        {"input_ends_in_pause_without_line_end",
         "n primes.txt 7 1",
         at_limit + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
        {"input_ends_in_pause_after_line_end",
         "n primes.txt 7 1\n",
         at_limit + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
        {"pause_takes_one_more_line_of_any_text",
         "n primes.txt 7 1\nfin du programme\n",
         at_limit + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}}},
    };
}

// The complete sessions kept as fixture files (what is typed, what shows, what is saved), then
// the save file named: emptied when it exists, refused when it cannot be opened for writing, the
// program then waiting and ending with status 1, having created nothing.
std::vector<transcript_case> save_file_cases()
{
    // Builds a case from a pair of fixture files sharing the session's name, .input for what is
    // typed and .output for the console. The saved primes are passed apart because they come from
    // a fixture or are computed.
    const auto fixture_session = [](const std::string& session, std::string saved) {
        return transcript_case{"fixture_session_" + session, fixture_text("fresh_run/" + session + ".input"),
                               fixture_text("fresh_run/" + session + ".output"), 0,
                               folder_map{{"primes.txt", std::move(saved)}}};
    };
    const std::string refused = banner + start_prompt + save_name_prompt + open_failure;
    // A key ending in a slash stands for a folder. "folder/" is there before and after, so the
    // refusal must leave it in place; the missing folder must not be created.
    return {
        fixture_session("progress_30", fixture_text("fresh_run/primes_to_30.txt")),
        fixture_session("silent_100", prime_lines_up_to(100)),
        {"existing_file_emptied",
         "n primes.txt 7 1\n\n",
         fresh_start_until_limit() + progress_run_to_7(),
         0,
         {{"primes.txt", primes_to_7}},
         {{"primes.txt", "101\n103\nancien contenu\n"}}},
        {"folder_refused", "n folder\n\n", refused, 1, {{"folder/", ""}}, {{"folder/", ""}}},
        {"file_in_a_missing_folder_refused", "n missing/primes.txt\n\n", refused, 1, {}},
    };
}

// The first argument begins the full test name and case_name supplies its end, so names must
// differ within one list.
INSTANTIATE_TEST_SUITE_P(Answers, Transcript, testing::ValuesIn(answer_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(DisplayChoices, Transcript, testing::ValuesIn(display_choice_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(InvalidNumbers, Transcript, testing::ValuesIn(invalid_number_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(LongWords, Transcript, testing::ValuesIn(long_word_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(EndOfInput, Transcript, testing::ValuesIn(end_of_input_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(FreshStartSaveFiles, Transcript, testing::ValuesIn(save_file_cases()), case_name);

// A device or a pipe takes the primes as a stream: /dev/stdout puts them among the console's
// texts, each batch before the progress that reports it.
TEST(FreshRunSession, DevicesAreWrittenAsStreams)
{
    if (program_is_windows_build()) {
        GTEST_SKIP() << "a Windows program has no /dev/null or /dev/stdout";
    }
    // Here the seed lines come before the message that the file is open: they are written out at
    // once, not held back until the run.
    const std::string seeds_then_progress_run =
        seed_lines + file_opened + limit_prompt(4) + display_menu + progress_run_start;
    // For limit 30 the primes from 5 to 29 form a single batch, so on /dev/stdout they all come
    // before the first progress line.
    const std::string progress_to_29 =
        progress({{5, 2}, {7, 3}, {11, 4}, {13, 5}, {17, 6}, {19, 7}, {23, 8}, {29, 9}}, 30) + closing_report(29);
    const std::vector<std::pair<std::string, std::string>> devices = {
        {"/dev/null", file_opened + limit_prompt(4) + display_menu + progress_run_start + progress_to_29},
        {"/dev/stdout", seeds_then_progress_run + "5\n7\n11\n13\n17\n19\n23\n29\n" + progress_to_29},
    };
    for (const auto& [device, after_name] : devices) {
        SCOPED_TRACE(device);
        // A new folder for each device, which must still be empty after the run: the name is used
        // as a path to the device, not as a file to create.
        const temporary_folder folder;
        const run_result result = run_session(folder.path, "n " + device + " 30 1\n\n");
        EXPECT_EQ(result.output, banner + start_prompt + save_name_prompt + after_name);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(folder_content(folder.path), folder_map{});
    }
}

// A named pipe with a reader gets the primes; without one, the program says so at once instead
// of waiting for a reader.
TEST(FreshRunSession, NamedPipeWithAndWithoutAReader)
{
    if (program_is_windows_build()) {
        GTEST_SKIP() << "a Windows program cannot open this system's named pipes";
    }
    const temporary_folder folder;
    const std::filesystem::path pipe = folder / "tube";
    // Stops the test on failure: without the pipe, the program would create an ordinary file
    // called tube and the checks below would mean nothing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // A plain open for writing on a pipe without a reader blocks until one comes, so the time
    // taken is checked as well as the message.
    const auto started = std::chrono::steady_clock::now();
    const run_result without_reader = run_session(folder.path, "n tube 30 1\n\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(seconds_allowed(1)));
    EXPECT_EQ(without_reader.output, banner + start_prompt + save_name_prompt + open_failure);
    EXPECT_EQ(without_reader.exit_status, 1);

    // O_NONBLOCK lets the reading end open at once though nobody writes yet. It must be open
    // before the second run starts, or that run would be refused like the first.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const run_result with_reader = run_session(folder.path, "n tube 30 2\n\n");
    EXPECT_EQ(with_reader.output, fresh_start_until_limit() + display_menu + silent_run_start + closing_report(29));
    EXPECT_EQ(with_reader.exit_status, 0);
    // The primes to 30, one on each line, take 26 bytes. They fit in this buffer and in the pipe
    // itself, so the program can finish before anything is read.
    char received[64] = {};
    const ssize_t count = ::read(reader, received, sizeof received);
    ::close(reader);
    // A failed read returns -1, which would turn into a huge length; taken as 0 it gives an empty
    // text and a plain mismatch.
    EXPECT_EQ(std::string(received, static_cast<std::size_t>(std::max<ssize_t>(count, 0))),
              fixture_text("fresh_run/primes_to_30.txt"));
}

} // namespace
