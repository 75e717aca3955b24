/*
 * Gives tests a scratch folder, whole-file reads and writes, line-end conversion and checks of a
 * save file against the true primes. A save file is read as raw bytes, brought to LF by
 * with_lf_line_ends and measured by inspect_save_file; two such states, taken before and after a
 * run, then go to check_left_file. Every line-end helper depends on program_is_windows_build, so
 * expected and actual text follow the same choice. Comparisons with the true primes are by byte
 * prefix, which checks values and order at once.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

temporary_folder::temporary_folder()
{
    // A name nobody else has taken: create_directory says whether this call made the folder, which
    // is then closed to other users, as mkdtemp would make it.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = base / ("premiers-test-" + std::to_string(random()));
        // False means the name already exists, so another is drawn; any other failure throws at
        // once instead of using up the attempts.
        if (std::filesystem::create_directory(path)) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            return;
        }
    }
    // Throwing from the constructor means the destructor never runs, so the folder of someone else
    // that path now names is not removed.
    throw std::runtime_error("cannot create a temporary folder");
}

temporary_folder::~temporary_folder()
{
    std::error_code ignored;
    // A test may have taken permissions away from the folder, and remove_all must be able to list
    // and empty it. Errors go to ignored because a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

file_descriptor::~file_descriptor()
{
    // A negative value stands for no descriptor, as a failed open returns.
    if (fd >= 0) {
        ::close(fd);
    }
}

std::string read_file(const std::filesystem::path& path)
{
    // Binary mode keeps CR LF as it is on disk. A file that cannot be opened reads as an empty
    // string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::map<std::string, std::string> folder_content(const std::filesystem::path& folder, bool with_permissions)
{
    std::map<std::string, std::string> content;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        std::ostringstream permissions;
        if (with_permissions) {
            // symlink_status gives a link's own permissions, not those of its target.
            permissions << std::oct << static_cast<int>(entry.symlink_status().permissions()) << ' ';
        }
        if (entry.is_directory()) {
            content[name + "/"] = permissions.str();
        } else {
            content[name] = permissions.str() + read_file(entry.path());
        }
    }
    return content;
}

void write_file(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

std::string prime_lines_up_to(std::uint32_t limit)
{
    std::string lines;
    for (const std::uint32_t prime : primes_up_to(limit)) {
        lines += std::to_string(prime) + '\n';
    }
    return lines;
}

std::uint32_t last_line_number(std::string_view lines)
{
    // The search starts before the final line feed. For "2\n3\n" it starts at index 2, finds the
    // line feed at 1 and reads from 2, giving 3. With a single line rfind returns npos, and adding
    // 1 wraps to 0, the start.
    const std::size_t last_line = lines.rfind('\n', lines.size() - 2) + 1;
    return static_cast<std::uint32_t>(std::stoul(std::string(lines.substr(last_line))));
}

bool program_is_windows_build()
{
#ifdef _WIN32
    return true;
#else
    const char* system = std::getenv("PREMIERS_TEST_SYSTEM");
    return system != nullptr && std::string_view(system) == "windows";
#endif
}

bool program_runs_under_wine()
{
#ifdef _WIN32
    // Wine's own ntdll, unlike Windows', tells its version.
    const HMODULE system_library = ::GetModuleHandleA("ntdll.dll");
    return system_library != nullptr && ::GetProcAddress(system_library, "wine_get_version") != nullptr;
#else
    const char* wrapper = std::getenv("PREMIERS_TEST_WRAPPER");
    return program_is_windows_build() && wrapper != nullptr
        && std::string_view(wrapper).find("wine") != std::string_view::npos;
#endif
}

std::string_view program_line_end()
{
    return program_is_windows_build() ? "\r\n" : "\n";
}

std::string with_lf_line_ends(std::string text)
{
    if (!program_is_windows_build()) {
        return text;
    }
    std::string lf_text;
    lf_text.reserve(text.size());
    for (std::size_t place = 0; place < text.size(); ++place) {
        // Drops a CR only when an LF follows it, so a lone CR, even at the very end, stays visible
        // to the comparison.
        if (text[place] != '\r' || place + 1 == text.size() || text[place + 1] != '\n') {
            lf_text += text[place];
        }
    }
    return lf_text;
}

std::map<std::string, std::string> with_lf_line_ends(std::map<std::string, std::string> files)
{
    for (auto& [name, content] : files) {
        content = with_lf_line_ends(std::move(content));
    }
    return files;
}

std::string with_program_line_ends(std::string_view lf_text)
{
    std::string text;
    for (const char c : lf_text) {
        // The text must hold bare LF: a CR LF passed in would become CR CR LF for a Windows build.
        if (c == '\n') {
            text += program_line_end();
        } else {
            text += c;
        }
    }
    return text;
}

std::uint32_t pick(std::uint32_t draw, std::uint64_t low, std::uint64_t high)
{
    // Scales the draw to the range in 64 bits: for 10 to 19, a draw of 2^31 gives 10 + 5 = 15 and
    // the largest draw gives 19. The product cannot overflow while the range spans at most 2^32
    // numbers.
    return static_cast<std::uint32_t>(low + ((high - low + 1) * draw >> 32));
}

std::string tail_of(const std::string& text, std::size_t size)
{
    return text.substr(text.size() > size ? text.size() - size : 0);
}

testing::AssertionResult holds_whole_lines_of(const std::string& saved, const std::string& true_primes)
{
    if (!saved.empty() && !saved.ends_with('\n')) {
        return testing::AssertionFailure() << "the last line was cut in two; the file ends with:\n" << tail_of(saved);
    }
    if (!true_primes.starts_with(saved)) {
        return testing::AssertionFailure()
            << "the " << saved.size() << " bytes saved are not the primes in order; they end with:\n"
            << tail_of(saved);
    }
    return testing::AssertionSuccess();
}

save_state inspect_save_file(const std::filesystem::path& file, const std::string& true_primes)
{
    save_state state;
    state.exists = std::filesystem::exists(file);
    if (!state.exists) {
        return state;
    }
    state.content = with_lf_line_ends(read_file(file));
    // Without a line feed, npos + 1 wraps to 0: no whole line.
    state.whole = state.content.rfind('\n') + 1;
    std::size_t kept = state.whole;
    if (state.whole < state.content.size()) {
        // A last line holding the whole next prime only lacks its line end and is kept.
        const std::size_t next_end = true_primes.find('\n', state.whole);
        // With true primes 2, 3, 5, 7, 11, a file ending in "11" without its line feed is kept,
        // while one ending in "1" is cut and the last prime is 7.
        const bool whole_prime =
            state.content.size() == next_end && true_primes.compare(0, next_end, state.content) == 0;
        state.cut_line = !whole_prime;
        kept = whole_prime ? next_end + 1 : state.whole;
    }
    if (kept > 0) {
        // Read from true_primes because the kept line may lack its line feed in the file.
        state.last_prime = last_line_number(std::string_view(true_primes).substr(0, kept));
    }
    return state;
}

void check_left_file(const save_state& after, const save_state& before, const std::string& true_primes, bool killed)
{
    if (!after.exists) {
        EXPECT_FALSE(before.exists) << "the save file is gone";
        return;
    }
    // A failed ASSERT returns from this function, so the later checks only see a file that is a
    // prefix of the true primes.
    ASSERT_LE(after.content.size(), true_primes.size()) << "the file went past the final limit";
    ASSERT_EQ(true_primes.compare(0, after.content.size(), after.content), 0)
        << "the file is not the primes in order; it ends with:\n"
        << tail_of(after.content);
    // A cut line left by an earlier kill may still be there when the stop came before the resume
    // removed it; any other change must end with a whole line.
    if (!killed && after.content != before.content) {
        EXPECT_EQ(after.whole, after.content.size()) << "a line was cut in two:\n" << tail_of(after.content);
    }
    EXPECT_GE(after.whole, before.whole) << "whole lines were lost";
}

void PrintTo(const prime_list& primes, std::ostream* out)
{
    *out << primes.size() << " entries";
    if (primes.empty()) {
        return;
    }
    *out << ", last " << primes.back() << ", first";
    constexpr std::size_t shown = 20;
    for (const std::uint32_t entry : primes.first_entries().first(std::min(shown, primes.first_entries().size()))) {
        *out << ' ' << entry;
    }
    if (primes.first_entries().size() > shown) {
        *out << " ...";
    }
}
