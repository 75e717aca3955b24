// The program at the machine's limits: a small address space, memory that runs out (every
// single allocation made to fail in turn), no second thread, closed standard descriptors. Each
// ends normally or with its message and status 1, never with an abort, and the save file always
// holds whole lines of true primes.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace transcript;

namespace {

std::vector<std::string> address_space_limit(std::uint64_t bytes)
{
    return {"prlimit", "--as=" + std::to_string(bytes), "--"};
}

// The list of primes keeps its first entries only, so a run's memory does not grow with the
// primes it finds or loads: a fresh run recording 16 million primes, and the resume of a file of
// 5.8 million, each fit in 40 MB of address space, both threads and every buffer included.
TEST(AddressSpace, RunsAndResumesFitInAFixedSmallLimitWhateverTheirSize)
{
    if (sanitized) {
        GTEST_SKIP() << "address space limits do not apply to a sanitized build";
    }
    constexpr std::uint64_t limit_bytes = 40'000'000;
    {
        SCOPED_TRACE("fresh silent run to 300,000,000");
        temporary_folder folder;
        const run_result run = run_premiers(folder.path, run_answers(false, 300'000'000, 2), 120, {},
                                            {.command_prefix = address_space_limit(limit_bytes)});
        EXPECT_EQ(run.exit_status, 0) << tail_of(run.output);
        const std::string saved = read_file(folder / save_name);
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 16'252'325);
        EXPECT_EQ(last_line_number(saved), 299'999'977U);
    }
    {
        SCOPED_TRACE("resume of the primes below 100,000,000, run to 110,000,000");
        temporary_folder folder;
        write_file(folder / save_name, prime_lines_up_to(100'000'000));
        const run_result run = run_premiers(folder.path, run_answers(true, 110'000'000, 2), 120, {},
                                            {.command_prefix = address_space_limit(limit_bytes)});
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(read_file(folder / save_name) == prime_lines_up_to(110'000'000));
    }
}

struct injection_case {
    const char* name;
    std::string save_file_before; // nothing for a fresh start
    std::string answers;
    std::uint32_t limit;
};

// Makes allocation 1, then 2, and so on fail, until a run gets through without reaching the
// failing one: every allocation of the run has then failed once.
TEST(FailingAllocation, EveryAllocationThatFailsEndsTheRunWithTheMemoryMessageAndWholeLines)
{
    if (sanitized) {
        GTEST_SKIP() << "the sanitizers' runtime must come first: nothing may be preloaded before it";
    }
    const injection_case cases[] = {
        {"fresh start", "", "n\npremiers.txt\n3000\n1\n\n", 3000},
        {"resume", prime_lines_up_to(1000), "o\npremiers.txt\n3000\n2\n\n", 3000},
        // Past a few blocks, with batches waiting in the queue.
        {"run of several blocks", "", "n\npremiers.txt\n3000000\n2\n\n", 3'000'000},
    };
    for (const injection_case& injected : cases) {
        SCOPED_TRACE(injected.name);
        const std::string all_primes = prime_lines_up_to(injected.limit);
        unsigned failing = 1;
        for (bool reached = true; reached && failing < 5000; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
            temporary_folder folder;
            if (!injected.save_file_before.empty()) {
                write_file(folder / save_name, injected.save_file_before);
            }
            const std::filesystem::path seen = folder.path.parent_path() / (folder.path.filename().string() + ".seen");
            const std::vector<std::string> prefix = {"env",
                                                     std::string("LD_PRELOAD=") + PREMIERS_FAILING_ALLOCATION_LIBRARY,
                                                     "PREMIERS_FAILING_ALLOCATION=" + std::to_string(failing),
                                                     "PREMIERS_FAILING_ALLOCATION_SEEN=" + seen.string()};
            const run_result run = run_premiers(folder.path, injected.answers, 60, {}, {.command_prefix = prefix});
            reached = std::filesystem::remove(seen);
            ASSERT_EQ(run.signal, 0) << run.output;
            if (reached && run.exit_status != 0) {
                EXPECT_EQ(run.exit_status, 1);
                EXPECT_TRUE(run.output.ends_with(out_of_memory)) << run.output;
            } else {
                EXPECT_EQ(run.exit_status, 0) << run.output;
            }
            const std::string saved = std::filesystem::exists(folder / save_name) ? read_file(folder / save_name) : "";
            EXPECT_TRUE(holds_whole_lines_of(saved, all_primes));
            EXPECT_GE(saved.size(), injected.save_file_before.size()) << "lines already saved were lost";
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
        EXPECT_LT(failing, 5000u) << "the run never got through";
        std::cout << injected.name << ": each of " << failing - 2 << " allocations failed in turn\n";
    }
}

// Without a second thread the search runs on one, with the same results. The limit on processes
// does not bind root, so the program runs as nobody.
TEST(Threads, WithoutASecondThreadTheSearchRunsOnOneWithTheSameResults)
{
    const bool root = ::geteuid() == 0;
    if (root && !may_become_nobody()) {
        GTEST_SKIP() << "running as root without the right to become another user: the thread limit does not apply";
    }
    temporary_folder folder;
    if (root) {
        ASSERT_EQ(::chown(folder.path.c_str(), nobody_id, nobody_id), 0);
    }
    std::vector<std::string> prefix = {"prlimit", "--nproc=1", "--"};
    if (sanitized) {
        // The leak check at exit needs a thread of its own.
        prefix.insert(prefix.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0"});
    }
    const run_result run = run_premiers(folder.path, run_answers(false, 3'000'000, 2), 60, {},
                                        {.command_prefix = prefix, .as_nobody = true});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with(closing_report(2'999'999))) << run.output;
    EXPECT_TRUE(read_file(folder / save_name) == prime_lines_up_to(3'000'000));
}

// The descriptors of any process that has path open, as the system lists them.
std::vector<int> descriptors_open_on(const std::filesystem::path& path)
{
    std::vector<int> found;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        for (const auto& descriptor : std::filesystem::directory_iterator(process.path() / "fd", error)) {
            if (std::filesystem::read_symlink(descriptor.path(), error) == path) {
                found.push_back(std::stoi(descriptor.path().filename().string()));
            }
        }
    }
    return found;
}

// A standard descriptor closed by whoever started the program is never taken by the save file.
TEST(StandardDescriptors, ClosedOnesAreNeverTakenByTheSaveFile)
{
    struct closed_case {
        const char* closed;
        int exit_status;
        bool saves;
    };
    const closed_case cases[] = {
        {"2>&-", 0, true},
        {">&-", 0, true},
        {">&- 2>&-", 0, true},
        {"<&- 2>&-", 1, false},
    };
    constexpr std::uint32_t limit = 3'000'000;
    for (const closed_case& closed : cases) {
        SCOPED_TRACE(closed.closed);
        temporary_folder folder;
        std::vector<int> save_file_descriptors;
        const run_result run = run_premiers(folder.path, run_answers(false, limit, 1), 60, once_run_shows_progress([&] {
                                                save_file_descriptors = descriptors_open_on(folder / save_name);
                                            }),
                                            {{"sh", "-c", std::string("exec \"$@\" ") + closed.closed, "sh"}});
        EXPECT_EQ(run.exit_status, closed.exit_status);
        for (const int descriptor : save_file_descriptors) {
            EXPECT_GT(descriptor, 2) << "the save file took the place of a standard descriptor";
        }
        EXPECT_EQ(std::filesystem::exists(folder / save_name), closed.saves);
        if (closed.saves) {
            EXPECT_TRUE(read_file(folder / save_name) == prime_lines_up_to(limit));
        }
    }
}

// Few descriptors (prlimit --nofile): a fresh start needs one for its save file, which is also
// what a failed write is cut back through; a resume needs two. Short of them, the program says
// so and changes nothing.
TEST(Descriptors, AFreshStartCutsBackThroughItsOneDescriptorAndRunningOutIsReported)
{
    if (sanitized) {
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own: it fails before the program does";
    }
    if (std::system("prlimit --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "prlimit (util-linux) is not installed: descriptor limits are not checked";
    }
    constexpr int size_limit = 100'000;
    struct descriptors_case {
        const char* name;
        std::vector<std::string> limits;
        bool resume;
        const std::string& message;
    };
    const descriptors_case cases[] = {
        {"fresh start, 4 descriptors, a file size limit",
         {"--nofile=4", "--fsize=" + std::to_string(size_limit)},
         false,
         write_failure},
        // Fewer than 4 leave none for the loading of the program's libraries.
        {"resume, 4 descriptors", {"--nofile=4"}, true, too_many_files},
    };
    constexpr std::uint32_t limit = 2'000'000;
    const std::string held = prime_lines_up_to(1000);
    for (const descriptors_case& limited : cases) {
        SCOPED_TRACE(limited.name);
        temporary_folder folder;
        if (limited.resume) {
            write_file(folder / save_name, held);
        }
        std::vector<std::string> prefix = {"prlimit"};
        prefix.insert(prefix.end(), limited.limits.begin(), limited.limits.end());
        prefix.emplace_back("--");
        const run_result run =
            run_premiers(folder.path, run_answers(limited.resume, limit, 2), 60, {}, {.command_prefix = prefix});
        EXPECT_EQ(run.exit_status, 1) << "ended by signal " << run.signal;
        EXPECT_TRUE(run.output.ends_with(limited.message)) << run.output;
        if (&limited.message == &too_many_files) {
            EXPECT_EQ(read_file(folder / save_name), held);
            continue;
        }
        const std::string left = read_file(folder / save_name);
        EXPECT_GT(left.size(), size_limit / 2);
        EXPECT_TRUE(holds_whole_lines_of(left, prime_lines_up_to(limit)));
    }
}

} // namespace
