// Save files a power cut leaves behind. The program does not force its writes to the disk, so a
// power cut keeps only what the file system had written: the file may end in zero bytes where its
// size grew before its data reached the disk, hold a page of zero bytes between whole ones, or be
// empty. Such states are made from the file of a real run, at page boundaries drawn from a fixed
// seed, and each is resumed to the run's limit: the file must then hold exactly the primes up to
// it, none missing, none twice and no zero byte left, and the resume must say where it cut the
// file. Driven through pipes, so that a Windows build runs them too under wine.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace transcript;

namespace {

// A file of more than one 4 MB block, which the loading reads on two threads.
constexpr std::uint32_t run_limit = 10'000'000;
constexpr std::size_t page_size = 4096;
// A zeroed page inside the file is drawn among the pages of its last megabytes.
constexpr std::size_t last_bytes = std::size_t{2} << 20;
constexpr int states_of_each_kind = 4;

struct power_cut_state {
    std::string name;
    std::string content;
};

std::vector<power_cut_state> power_cut_states(const std::string& saved)
{
    std::mt19937 random(38);
    // mt19937 draws 32 bits, whatever type it gives them in.
    const auto draw = [&random] { return static_cast<std::uint32_t>(random()); };
    const std::size_t pages = (saved.size() + page_size - 1) / page_size;
    std::vector<power_cut_state> states = {
        {"nothing reached the disk", ""},
        {"only zero pages", std::string(2 * page_size, '\0')},
    };
    for (int state = 0; state < states_of_each_kind; ++state) {
        const std::size_t kept = pick(draw(), 1, pages - 1) * page_size;
        const std::size_t zero_pages = pick(draw(), 1, 3);
        states.push_back(
            {"the first " + std::to_string(kept) + " bytes, then " + std::to_string(zero_pages) + " zero pages",
             saved.substr(0, kept) + std::string(zero_pages * page_size, '\0')});
    }
    for (int state = 0; state < states_of_each_kind; ++state) {
        const std::size_t start = pick(draw(), (saved.size() - last_bytes) / page_size, pages - 1) * page_size;
        std::string content = saved;
        std::fill(content.begin() + static_cast<std::ptrdiff_t>(start),
                  content.begin() + static_cast<std::ptrdiff_t>(std::min(start + page_size, content.size())), '\0');
        states.push_back({"the page at " + std::to_string(start) + " zeroed", std::move(content)});
    }
    return states;
}

// The number, counted from 1, of the line that holds the first zero byte of content.
std::uint64_t first_zero_byte_line(const std::string& content)
{
    const std::size_t zero = content.find('\0');
    return static_cast<std::uint64_t>(
               std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(zero), '\n'))
        + 1;
}

TEST(PowerCut, EveryStateItLeavesResumesToExactlyThePrimesUpToTheLimit)
{
    const std::string true_primes = prime_lines_up_to(run_limit);
    const std::string answers = save_name + std::string("\n") + std::to_string(run_limit) + "\n2\n\n";
    const temporary_folder run;
    const run_result fresh = run_premiers(run.path, "n\n" + answers);
    ASSERT_EQ(fresh.exit_status, 0) << ending_of(fresh);
    const std::string saved = read_file(run / save_name);
    ASSERT_EQ(with_lf_line_ends(saved), true_primes);

    for (const power_cut_state& state : power_cut_states(saved)) {
        SCOPED_TRACE(state.name);
        const temporary_folder folder;
        write_file(folder / save_name, state.content);
        const run_result resumed = run_premiers(folder.path, "o\n" + answers);
        const std::string console = with_lf_line_ends(resumed.output);
        EXPECT_EQ(resumed.exit_status, 0) << ending_of(resumed) << tail_of(console);
        if (state.content.find('\0') != std::string::npos) {
            EXPECT_NE(console.find(loaded + zero_bytes_cut(first_zero_byte_line(state.content))), std::string::npos)
                << tail_of(console);
        }
        const std::string after = with_lf_line_ends(read_file(folder / save_name));
        EXPECT_EQ(after.find('\0'), std::string::npos) << "a zero byte is left in the file";
        if (after != true_primes) {
            const auto differs = std::mismatch(after.begin(), after.end(), true_primes.begin(), true_primes.end());
            ADD_FAILURE() << "the file differs from the primes up to " << run_limit << " at byte "
                          << differs.first - after.begin() << " (" << after.size() << " bytes instead of "
                          << true_primes.size() << ")";
        }
    }
}

} // namespace
