// A Windows premiers.exe under wine and this system's premiers on one save file: each refuses the
// file the other holds, whichever came first, and leaves it untouched. Wine holds a Windows lock
// as a record lock, which the program of this system takes beside its BSD lock.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace transcript;

namespace {

struct two_builds_case {
    const char* name;
    bool windows_first;
    bool resumes; // both resume the file, else both start afresh
};

const two_builds_case two_builds_cases[] = {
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
        run_result second;
        start_options first_options;
        first_options.command = builds.windows_first ? std::vector<std::string>{} : native_command;
        first_options.input_held_until = [&](const std::string& output) {
            if (!with_lf_line_ends(output).ends_with(held_at)) {
                return false;
            }
            held = read_file(file);
            start_options second_options;
            second_options.command = builds.windows_first ? native_command : std::vector<std::string>{};
            second = run_premiers(folder.path, answers, 60, {}, second_options);
            return true;
        };
        const run_result first = run_premiers(folder.path, answers, 60, {}, first_options);
        // The first ends once its input does, at the limit question.
        EXPECT_TRUE(with_lf_line_ends(first.output).ends_with(held_at + input_ended)) << first.output;
        EXPECT_EQ(second.exit_status, 1);
        EXPECT_TRUE(with_lf_line_ends(second.output).ends_with(file_name_prompt(builds.resumes) + file_in_use))
            << second.output;
        EXPECT_FALSE(held.empty());
        EXPECT_EQ(read_file(file), held);
    }
#endif
}

} // namespace
