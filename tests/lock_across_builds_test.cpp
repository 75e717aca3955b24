// A Windows premiers.exe under wine and this system's premiers on one save file: each refuses the
// file the other holds, whichever came first, and leaves it untouched. Wine holds a Windows lock
// as a record lock, which the program of this system takes beside its BSD lock.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace transcript;

namespace {

struct two_builds_case {
    const char* name;
    bool windows_first;
    bool resumes; // both resume the file, else both start afresh
};

// Unused by a build that has no Windows build to try against.
[[maybe_unused]] const two_builds_case two_builds_cases[] = {
    {"this system's fresh start, then Windows'", false, false},
    {"this system's resume, then Windows'", false, true},
    {"Windows' fresh start, then this system's", true, false},
    {"Windows' resume, then this system's", true, true},
};

TEST(LockAcrossBuilds, EachBuildRefusesTheFileTheOtherHolds)
{
#if !defined(PREMIERS_NATIVE_BINARY)
    GTEST_SKIP() << "no Windows build to try against: built only to drive one";
#else
    const std::vector<std::string> native_command = {PREMIERS_NATIVE_BINARY};
    for (const two_builds_case& builds : two_builds_cases) {
        SCOPED_TRACE(builds.name);
        temporary_folder folder;
        const std::filesystem::path file = folder / save_name;
        if (builds.resumes) {
            write_file(file, prime_lines_up_to(1000));
        }
        const std::string answers = start_answer(builds.resumes) + "\n" + save_name + "\n";
        const std::string held_at = limit_prompt(builds.resumes ? 998 : 4);
        std::string held;
        std::string after_second;
        std::optional<run_result> second;
        // The second starts while the first waits at its limit question, the file open and locked.
        const auto start_second = [&](const std::string& output) {
            if (!second && with_lf_line_ends(output).ends_with(held_at)) {
                held = read_file(file);
                start_options second_options;
                second_options.command = builds.windows_first ? native_command : std::vector<std::string>{};
                second = run_premiers(folder.path, answers, 60, {}, second_options);
                after_second = read_file(file);
            }
        };
        start_options first_options;
        first_options.command = builds.windows_first ? std::vector<std::string>{} : native_command;
        first_options.answers_on_questions = {{held_at, "2000\n"}, {display_menu, "2\n"}};
        const run_result first = run_premiers(folder.path, answers, 60, start_second, first_options);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->exit_status, 1);
        EXPECT_TRUE(with_lf_line_ends(second->output).ends_with(file_name_prompt(builds.resumes) + file_in_use))
            << second->output;
        EXPECT_FALSE(held.empty());
        EXPECT_EQ(after_second, held);
        // Then the first goes on, as if alone.
        EXPECT_EQ(first.exit_status, 0) << first.output;
        EXPECT_EQ(with_lf_line_ends(read_file(file)), prime_lines_up_to(2000));
    }
#endif
}

} // namespace
