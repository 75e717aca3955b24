#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The search records its primes in batches. Seen from outside, that must change nothing but the
// number of write calls: the bytes are those of recording the primes one at a time, and the
// console never shows a prime that the save file does not hold yet.

using namespace transcript;

TEST(Batching, ConsoleAndFileBytesAreThoseOfOnePrimeAtATime)
{
    // Across several batches: the first ends near 524293, the second near 1048581.
    constexpr std::uint32_t limit = 1100000;
    temporary_folder folder;
    const run_result run = run_premiers(folder.path, run_answers(false, limit, 1));
    ASSERT_EQ(run.exit_status, 0);

    // From a fresh start each prime is tested against the primes before it: its place in the list.
    std::string run_text = progress_run_start;
    const std::vector<std::uint32_t> primes = primes_up_to(limit);
    for (std::size_t index = 2; index < primes.size(); ++index) {
        run_text += progress_step(primes[index], static_cast<std::uint32_t>(index), limit);
    }
    run_text += closing_report(primes.back());
    const std::string output = with_lf_line_ends(run.output);
    const std::size_t start = output.find(progress_run_start);
    ASSERT_NE(start, std::string::npos);
    EXPECT_TRUE(output.substr(start) == run_text) << "the console differs from one prime at a time";
    EXPECT_TRUE(read_file(folder / save_name) == with_program_line_ends(prime_lines_up_to(limit)))
        << "the save file differs";
}

TEST(Batching, ConsoleNeverShowsAPrimeTheFileDoesNotHoldYet)
{
    constexpr std::uint32_t limit = 5000000;
    const std::string line_end(program_line_end());
    const std::string expected_file = with_program_line_ends(prime_lines_up_to(limit));
    temporary_folder folder;
    const std::filesystem::path save = folder / save_name;
    const std::string& shown = progress_prefix;
    std::size_t checks = 0;

    const run_result run = run_premiers(folder.path, run_answers(false, limit, 1), 60, [&](const std::string& output) {
        // The last prime shown in full so far, then the file as it is now.
        const std::size_t text = output.rfind(shown, output.size() > 40 ? output.size() - 40 : 0);
        if (text == std::string::npos || output.find('/', text) == std::string::npos) {
            return;
        }
        const std::size_t digits = text + shown.size();
        const std::string prime = output.substr(digits, output.find('/', digits) - digits);
        const std::size_t line_before = expected_file.find("\n" + prime + line_end);
        ASSERT_NE(line_before, std::string::npos) << prime << " is not a prime up to the limit";
        const auto file_size = std::filesystem::file_size(save);
        EXPECT_GE(file_size, line_before + 1 + prime.size() + line_end.size())
            << "the console shows " << prime << " before the file holds it";
        ++checks;
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_GT(checks, 10U) << "too few looks at the file while the run went on";
    EXPECT_TRUE(read_file(save) == expected_file);
}
