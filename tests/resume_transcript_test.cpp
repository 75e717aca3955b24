// Resumes of the real program through pipes, from small save files: its whole console output, the
// save file it leaves and its exit status, compared byte for byte with what the user must see.

#include "transcript_texts.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace transcript;

namespace {

using folder_map = std::map<std::string, std::string>;

const std::string primes_to_7 = "2\n3\n5\n7\n";

// From the report of a successful load to the display question.
std::string loaded_until_display_choice(std::uint64_t minimum)
{
    return loaded + file_opened + limit_prompt(minimum) + display_menu;
}

struct resume_case {
    std::string name;
    std::string save_file; // fixture copied into the folder as save.txt
    std::string answers;   // typed after "o save.txt"
    std::string output_after_loading;
    int exit_status;
    std::string file_after;
};

std::vector<resume_case> resume_cases()
{
    const std::string fresh_30 = fixture_text("fresh_run/primes_to_30.txt");
    return {
        {"last_line_29_resumes_at_31", "fresh_run/primes_to_30.txt", "\n31\n1\n\n",
         loaded_until_display_choice(30) + progress_run_start + progress({{31, 10}}, 31) + closing_report(31), 0,
         fresh_30 + "31\n"},
        {"last_line_2_resumes_at_3", "resume/last_2.txt", "\n7\n1\n\n",
         loaded_until_display_choice(3) + progress_run_start + progress({{3, 1}, {5, 2}, {7, 3}}, 7) +
             closing_report(7),
         0, primes_to_7},
        {"last_line_3_resumes_at_5", "resume/last_3.txt", " 7 1\n\n",
         loaded_until_display_choice(4) + progress_run_start + progress({{5, 2}, {7, 3}}, 7) + closing_report(7), 0,
         primes_to_7},
        {"last_line_30_resumes_at_31", "resume/last_30.txt", "\n40\n1\n\n",
         loaded_until_display_choice(31) + progress_run_start + progress({{31, 11}, {37, 12}}, 40) + closing_report(37),
         0, fixture_text("resume/last_30.txt") + "31\n37\n"},
        {"lines_holding_0_skipped", "resume/zero_lines.txt", " 13 1\n\n",
         loaded_until_display_choice(8) + progress_run_start + progress({{11, 4}, {13, 5}}, 13) + closing_report(13), 0,
         fixture_text("resume/zero_lines.txt") + "11\n13\n"},
        {"text_after_the_number_ignored", "resume/number_then_text.txt", " 19 1\n\n",
         loaded_until_display_choice(18) + progress_run_start + progress({{19, 7}}, 19) + closing_report(19), 0,
         fixture_text("resume/number_then_text.txt") + "19\n"},
        {"crlf_line_ends", "resume/crlf_line_ends.txt", " 13 2\n\n",
         loaded_until_display_choice(8) + silent_run_start + closing_report(13), 0,
         fixture_text("resume/crlf_line_ends.txt") + "11\n13\n"},
        // Empty, text, a minus sign, too large, blanks: five lines, counted, left in the file; +7 reads as 7.
        {"lines_without_number_counted_and_kept", "resume/lines_without_number.txt", " 13 2\n\n",
         ignored_lines(5) + loaded_until_display_choice(8) + silent_run_start + closing_report(13), 0,
         fixture_text("resume/lines_without_number.txt") + "11\n13\n"},
        {"plus_signs_read_as_numbers", "resume/plus_signs.txt", " 13 2\n\n",
         loaded_until_display_choice(8) + silent_run_start + closing_report(13), 0, "2\n3\n+5\n+7\n11\n13\n"},
        {"empty_file_is_a_fresh_start", "resume/empty.txt", " 7 2\n\n",
         loaded_until_display_choice(4) + silent_run_start + closing_report(7), 0, primes_to_7},
        {"blank_lines_only_is_a_fresh_start", "resume/blank_lines_only.txt", " 7 2\n\n",
         ignored_lines(3) + loaded_until_display_choice(4) + silent_run_start + closing_report(7), 0, primes_to_7},
        {"no_number_at_all_refused", "resume/no_number_at_all.txt", "\n\n", no_prime_in_file, 1,
         fixture_text("resume/no_number_at_all.txt")},
        {"last_line_feed_missing_added", "resume/last_line_feed_missing.txt", " 13 2\n\n",
         loaded_until_display_choice(8) + silent_run_start + closing_report(13), 0, primes_to_7 + "11\n13\n"},
        {"cut_off_last_line_removed", "resume/cut_off_write.txt", " 13 2\n\n",
         loaded + incomplete_line_cut + file_opened + limit_prompt(8) + display_menu + silent_run_start +
             closing_report(13),
         0, primes_to_7 + "11\n13\n"},
        {"cut_off_last_line_not_greater_removed", "resume/cut_off_repeat.txt", " 13 2\n\n",
         loaded + incomplete_line_cut + file_opened + limit_prompt(8) + display_menu + silent_run_start +
             closing_report(13),
         0, primes_to_7 + "11\n13\n"},
        {"last_entry_4294967295_leaves_nothing_to_test", "resume/last_32_bit_number.txt", "\n\n",
         loaded + all_numbers_tested + closing_report(4294967295), 0, fixture_text("resume/last_32_bit_number.txt")},
        {"input_ends_at_limit", "resume/last_3.txt", "\n", loaded + file_opened + limit_prompt(4) + input_ended, 1,
         fixture_text("resume/last_3.txt")},
    };
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const resume_case& tested, std::ostream* stream)
{
    *stream << tested.name;
}

class resume_run : public testing::TestWithParam<resume_case> {};

TEST_P(resume_run, transcript_file_and_exit_status)
{
    const resume_case& expected = GetParam();
    const temporary_folder folder;
    write_file(folder / "save.txt", fixture_text(expected.save_file));
    const run_result result = run_session(folder.path, "o save.txt" + expected.answers);
    EXPECT_EQ(result.output, resume_until_loading() + expected.output_after_loading);
    EXPECT_EQ(result.exit_status, expected.exit_status);
    EXPECT_EQ(folder_content(folder.path), (folder_map{{"save.txt", expected.file_after}}));
}

INSTANTIATE_TEST_SUITE_P(save_files, resume_run, testing::ValuesIn(resume_cases()),
                         [](const testing::TestParamInfo<resume_case>& info) { return info.param.name; });

// No file to load, or no name at all: the program ends with status 1 and creates nothing.
TEST(resume_session, without_a_file_to_load)
{
    const std::vector<std::pair<std::string, std::string>> sessions = {
        {"o absent.txt\n\n", load_failure},
        {"o\n", input_ended},
    };
    for (const auto& [input, message] : sessions) {
        SCOPED_TRACE(input);
        const temporary_folder folder;
        const run_result result = run_session(folder.path, input);
        EXPECT_EQ(result.output, banner + start_prompt + load_name_prompt + message);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(folder_content(folder.path), folder_map{});
    }
}

TEST(resume_session, oui_loads_the_file_named_ui)
{
    const temporary_folder folder;
    write_file(folder / "ui", fixture_text("resume/last_3.txt"));
    const run_result result = run_session(folder.path, "oui\n7\n1\n\n");
    EXPECT_EQ(result.output, resume_until_loading() + loaded_until_display_choice(4) + progress_run_start +
                                 progress({{5, 2}, {7, 3}}, 7) + closing_report(7));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(folder_content(folder.path), (folder_map{{"ui", primes_to_7}}));
}

TEST(resume_session, resume_of_a_resume)
{
    const temporary_folder folder;
    ASSERT_EQ(run_session(folder.path, fixture_text("fresh_run/progress_30.input")).exit_status, 0);

    const run_result first = run_session(folder.path, "o primes.txt\n100\n2\n\n");
    EXPECT_EQ(first.output,
              resume_until_loading() + loaded_until_display_choice(30) + silent_run_start + closing_report(97));
    EXPECT_EQ(first.exit_status, 0);

    const run_result second = run_session(folder.path, "o primes.txt\n110\n1\n\n");
    EXPECT_EQ(second.output, resume_until_loading() + loaded_until_display_choice(98) + progress_run_start +
                                 progress({{101, 25}, {103, 26}, {107, 27}, {109, 28}}, 110) + closing_report(109));
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_EQ(folder_content(folder.path), (folder_map{{"primes.txt", prime_lines_up_to(110)}}));
}

// A run stopped at any prime and resumed to a limit leaves the same file as one run to that
// limit. The resume points include lists whose size is a square (4, 9, 16, 25, 100, 1024, 4096
// primes), where one more divisor comes into use at the first candidate; the last prime below
// the limit; and points just before the ends of a fresh run's blocks of candidates.
TEST(resume_session, resumed_run_saves_what_one_run_saves)
{
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> limits_and_resume_points = {
        {1000, {3, 7, 23, 53, 97, 541, 997}},
        {100000, {8161, 38873, 99991}},
        {1100000, {524287, 1048573}},
    };
    for (const auto& [limit, resume_points] : limits_and_resume_points) {
        SCOPED_TRACE(limit);
        const std::string limit_answer = " " + std::to_string(limit) + " 2\n\n";
        const temporary_folder fresh;
        const run_result fresh_result = run_session(fresh.path, "n save.txt" + limit_answer);
        ASSERT_EQ(fresh_result.exit_status, 0);
        const std::string one_run = read_file(fresh / "save.txt");
        ASSERT_EQ(one_run, prime_lines_up_to(limit));
        const std::uint32_t last_prime = primes_up_to(limit).back();

        for (const std::uint32_t resume_point : resume_points) {
            SCOPED_TRACE(resume_point);
            const temporary_folder folder;
            write_file(folder / "save.txt", prime_lines_up_to(resume_point));
            const run_result result = run_session(folder.path, "o save.txt" + limit_answer);
            EXPECT_EQ(result.output, resume_until_loading() + loaded_until_display_choice(resume_point + 1) +
                                         silent_run_start + closing_report(last_prime));
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(folder_content(folder.path), (folder_map{{"save.txt", one_run}}));
        }
    }
}

} // namespace
