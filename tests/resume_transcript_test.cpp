// Resumes of the real program through pipes, from small save files: its whole console output, the
// save file it leaves and its exit status, compared byte for byte with what the user must see.

#include "search/prime_finder.hpp"
#include "transcript_texts.hpp"
#include "program_driver.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace transcript;

namespace {

// From the report of a successful load to the display question.
std::string loaded_until_display_choice(std::uint64_t minimum)
{
    return loaded + file_opened + limit_prompt(minimum) + display_menu;
}

// A resume of save.txt, holding before: "o save.txt" and then answers are typed.
transcript_case resume(std::string name, const std::string& before, const std::string& answers,
                       const std::string& output_after_loading, int exit_status, std::string after)
{
    return {std::move(name), "o save.txt" + answers,           resume_until_loading() + output_after_loading,
            exit_status,     {{"save.txt", std::move(after)}}, {{"save.txt", before}}};
}

std::vector<transcript_case> resume_cases()
{
    const std::string fresh_30 = fixture_text("fresh_run/primes_to_30.txt");
    const std::string last_30 = fresh_30 + "30\n";
    const std::string cut_off_run = loaded + incomplete_line_cut + file_opened + limit_prompt(8) + display_menu
        + silent_run_start + closing_report(13);
    const std::string silent_to_13 = loaded_until_display_choice(8) + silent_run_start + closing_report(13);
    const std::string silent_fresh_to_7 = loaded_until_display_choice(4) + silent_run_start + closing_report(7);
    const std::string zeros(64, '\0');
    return {
        resume("last_line_29_resumes_at_31", fresh_30, "\n31\n1\n\n",
               loaded_until_display_choice(30) + progress_run_start + progress({{31, 10}}, 31) + closing_report(31), 0,
               fresh_30 + "31\n"),
        resume("last_line_2_resumes_at_3", "2\n", "\n7\n1\n\n",
               loaded_until_display_choice(3) + progress_run_start + progress({{3, 1}, {5, 2}, {7, 3}}, 7)
                   + closing_report(7),
               0, primes_to_7),
        resume("last_line_3_resumes_at_5", seed_lines, " 7 1\n\n",
               loaded_until_display_choice(4) + progress_run_start + progress({{5, 2}, {7, 3}}, 7) + closing_report(7),
               0, primes_to_7),
        resume("last_line_30_resumes_at_31", last_30, "\n40\n1\n\n",
               loaded_until_display_choice(31) + progress_run_start + progress({{31, 11}, {37, 12}}, 40)
                   + closing_report(37),
               0, last_30 + "31\n37\n"),
        resume("lines_holding_0_skipped", "2\n3\n0\n5\n7\n0\n", " 13 1\n\n",
               loaded_until_display_choice(8) + progress_run_start + progress({{11, 4}, {13, 5}}, 13)
                   + closing_report(13),
               0, "2\n3\n0\n5\n7\n0\n11\n13\n"),
        resume("text_after_the_number_ignored", "2\n3\n5\n7\n11\n13\n17   abc\n", " 19 1\n\n",
               loaded_until_display_choice(18) + progress_run_start + progress({{19, 7}}, 19) + closing_report(19), 0,
               "2\n3\n5\n7\n11\n13\n17   abc\n19\n"),
        resume("crlf_line_ends", "2\r\n3\r\n5\r\n7\r\n", " 13 2\n\n", silent_to_13, 0, "2\r\n3\r\n5\r\n7\r\n11\n13\n"),
        // Empty, text, a minus sign, too large, blanks: five lines, counted, left in the file; +7 reads as 7.
        resume("lines_without_number_counted_and_kept", "2\n3\n\nabc\n-5\n+7\n5\n4294967296\n7\n   \n", " 13 2\n\n",
               ignored_lines(5) + silent_to_13, 0, "2\n3\n\nabc\n-5\n+7\n5\n4294967296\n7\n   \n11\n13\n"),
        resume("plus_signs_read_as_numbers", "2\n3\n+5\n+7\n", " 13 2\n\n", silent_to_13, 0, "2\n3\n+5\n+7\n11\n13\n"),
        resume("empty_file_is_a_fresh_start", "", " 7 2\n\n", silent_fresh_to_7, 0, primes_to_7),
        resume("blank_lines_only_is_a_fresh_start", " \n\n\t\n", " 7 2\n\n", ignored_lines(3) + silent_fresh_to_7, 0,
               primes_to_7),
        resume("no_number_at_all_refused", "abc\nxyz\n", "\n\n", no_prime_in_file, 1, "abc\nxyz\n"),
        resume("last_line_feed_missing_added", "2\n3\n5\n7", " 13 2\n\n", silent_to_13, 0, primes_to_7 + "11\n13\n"),
        // An unfinished last line the program cannot have written is someone's text: kept, ended, read.
        resume("unfinished_text_line_kept", "2\n3\n5\nmes notes", " 30 2\n\n",
               ignored_lines(1) + loaded_until_display_choice(6) + silent_run_start + closing_report(29), 0,
               "2\n3\n5\nmes notes\n7\n11\n13\n17\n19\n23\n29\n"),
        resume("unfinished_line_of_a_number_and_text_kept", "2\n3\n5\n7\n11 abc", " 13 2\n\n",
               loaded_until_display_choice(12) + silent_run_start + closing_report(13), 0, "2\n3\n5\n7\n11 abc\n13\n"),
        resume("cut_off_last_line_removed", "2\n3\n5\n7\n1", " 13 2\n\n", cut_off_run, 0, primes_to_7 + "11\n13\n"),
        resume("cut_off_last_line_not_greater_removed", "2\n3\n5\n7\n7", " 13 2\n\n", cut_off_run, 0,
               primes_to_7 + "11\n13\n"),
        // What a power cut leaves: zero bytes where data did not reach the disk. All from the line of
        // the first one on is removed, and its primes found again.
        resume("torn_number_then_zero_bytes_removed", "2\n3\n5\n7\n11\n13\n1" + zeros, " 29 2\n\n",
               loaded + zero_bytes_cut(7) + file_opened + limit_prompt(14) + display_menu + silent_run_start
                   + closing_report(29),
               0, "2\n3\n5\n7\n11\n13\n17\n19\n23\n29\n"),
        resume("zeroed_lines_inside_removed", "2\n3\n5\n" + zeros + "\n11\n13\n", " 13 2\n\n",
               loaded + zero_bytes_cut(4) + file_opened + limit_prompt(6) + display_menu + silent_run_start
                   + closing_report(13),
               0, "2\n3\n5\n7\n11\n13\n"),
        resume("zero_bytes_in_first_line_is_a_fresh_start", zeros + "\n2\n3\n", " 7 2\n\n",
               loaded + zero_bytes_cut(1) + file_opened + limit_prompt(4) + display_menu + silent_run_start
                   + closing_report(7),
               0, primes_to_7),
        resume("last_entry_4294967295_leaves_nothing_to_test", "2\n3\n4294967295\n", "\n\n",
               loaded + all_numbers_tested + closing_report(4294967295), 0, "2\n3\n4294967295\n"),
        // +0 is 0: the unlimited run, here from the last odd numbers, which a list of 2 and 3 tests.
        resume("limit_plus_0_is_the_unlimited_run", "2\n3\n4294967291\n", " +0\n\n",
               loaded + file_opened + limit_prompt(4294967292) + unlimited_run_start + progress_step(4294967293, 3, 0)
                   + all_numbers_tested + closing_report(4294967293),
               0, "2\n3\n4294967291\n4294967293\n"),
        resume("input_ends_at_limit", seed_lines, "\n", loaded + file_opened + limit_prompt(4) + input_ended, 1,
               seed_lines),
        // No file to load, or no name at all: status 1, nothing created.
        {"file_to_load_missing", "o absent.txt\n\n", banner + start_prompt + load_name_prompt + load_failure, 1, {}},
        {"input_ends_at_load_name", "o\n", banner + start_prompt + load_name_prompt + input_ended, 1, {}},
        {"oui_loads_the_file_named_ui",
         "oui\n7\n1\n\n",
         resume_until_loading() + loaded_until_display_choice(4) + progress_run_start + progress({{5, 2}, {7, 3}}, 7)
             + closing_report(7),
         0,
         {{"ui", primes_to_7}},
         {{"ui", seed_lines}}},
    };
}

INSTANTIATE_TEST_SUITE_P(SaveFiles, Transcript, testing::ValuesIn(resume_cases()), case_name);

TEST(ResumeSession, ResumeOfAResume)
{
    const temporary_folder folder;
    ASSERT_EQ(run_session(folder.path, fixture_text("fresh_run/progress_30.input")).exit_status, 0);

    const run_result first = run_session(folder.path, "o primes.txt\n100\n2\n\n");
    EXPECT_EQ(with_lf_line_ends(first.output),
              resume_until_loading() + loaded_until_display_choice(30) + silent_run_start + closing_report(97));
    EXPECT_EQ(first.exit_status, 0);

    const run_result second = run_session(folder.path, "o primes.txt\n110\n1\n\n");
    EXPECT_EQ(with_lf_line_ends(second.output),
              resume_until_loading() + loaded_until_display_choice(98) + progress_run_start
                  + progress({{101, 25}, {103, 26}, {107, 27}, {109, 28}}, 110) + closing_report(109));
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_EQ(with_lf_line_ends(folder_content(folder.path)), (folder_map{{"primes.txt", prime_lines_up_to(110)}}));
}

// A run stopped at any prime and resumed to a limit leaves the same file as one run to that
// limit. The resume points include lists whose size is a square (4, 9, 16, 25, 100, 1024, 4096
// primes), where one more divisor comes into use at the first candidate; the last prime below
// the limit; and the last primes of a fresh run's first two blocks of candidates.
TEST(ResumeSession, ResumedRunSavesWhatOneRunSaves)
{
    // A fresh run's blocks start at 5 and hold batch_candidates odd candidates each.
    const auto last_prime_of_block = [](std::uint32_t block) {
        return primes_up_to(5 + 2 * block * static_cast<std::uint32_t>(batch_candidates) - 2).back();
    };
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> limits_and_resume_points = {
        {1000, {3, 7, 23, 53, 97, 541, 997}},
        {100000, {8161, 38873, 99991}},
        {last_prime_of_block(2) + 50000, {last_prime_of_block(1), last_prime_of_block(2)}},
    };
    for (const auto& [limit, resume_points] : limits_and_resume_points) {
        SCOPED_TRACE(limit);
        // Built piece by piece: g++ 12 warns wrongly on a chain of additions starting from a literal.
        std::string limit_answer = " ";
        limit_answer += std::to_string(limit);
        limit_answer += " 2\n\n";
        const temporary_folder fresh;
        const run_result fresh_result = run_session(fresh.path, "n save.txt" + limit_answer);
        ASSERT_EQ(fresh_result.exit_status, 0);
        const std::string one_run = with_lf_line_ends(read_file(fresh / "save.txt"));
        ASSERT_EQ(one_run, prime_lines_up_to(limit));
        const std::uint32_t last_prime = primes_up_to(limit).back();

        for (const std::uint32_t resume_point : resume_points) {
            SCOPED_TRACE(resume_point);
            const temporary_folder folder;
            write_file(folder / "save.txt", prime_lines_up_to(resume_point));
            const run_result result = run_session(folder.path, "o save.txt" + limit_answer);
            EXPECT_EQ(with_lf_line_ends(result.output),
                      resume_until_loading() + loaded_until_display_choice(resume_point + 1) + silent_run_start
                          + closing_report(last_prime));
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(with_lf_line_ends(folder_content(folder.path)), (folder_map{{"save.txt", one_run}}));
        }
    }
}

} // namespace
