// The whole dialogue on any console input, in a folder of its own holding a few save files: the
// reading of answers, invalid answers and the end of input must never crash or hang, and the
// program must always end with status 0 or 1.
//
// Inputs that could start a long search are left out: a limit answer of 0 would start the
// unlimited run and a large one a long bounded run. The limit is one whole blank-delimited
// word made only of digits, after an optional plus sign, so every such word is held to 1..largest_limit or to a value beyond
// 32 bits (which the dialogue refuses as not a number). A slash is left out too, so that every
// file name stays inside the folder.

#include "dialogue/dialogue.hpp"
#include "reference_numbers.hpp"
#include "save_file/save_file.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t largest_limit = 10000;

// The words the dialogue can read: whole blank-delimited words, and the rest of the first word,
// since the start answer takes only its first character.
std::vector<std::string> answer_words(const std::string& input)
{
    std::istringstream stream(input);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    if (!words.empty() && words.front().size() > 1) {
        words.push_back(words.front().substr(1));
    }
    return words;
}

// Whether the input can only lead to a short run (see the top of this file).
bool runs_briefly(const std::string& input)
{
    if (input.find('/') != std::string::npos) {
        return false;
    }
    for (const std::string& word : answer_words(input)) {
        // A limit may have a plus sign before its digits.
        const std::string_view digits = std::string_view(word).substr(word.starts_with('+') ? 1 : 0);
        if (!all_digits(digits)) {
            continue;
        }
        const std::optional<std::uint64_t> value = digits_value(digits, 4294967295);
        if (value && (*value == 0 || *value > largest_limit)) {
            return false;
        }
    }
    return true;
}

// Save files a resume may be pointed at, one per way a load can go.
const std::vector<std::pair<std::string, std::string>> save_files = {
    {"p", "2\n3\n5\n7\n"},       // written by the program
    {"r", "2\r\n3\r\n5\r\n"},    // CRLF line ends
    {"v", ""},                   // empty: resumed as a fresh start
    {"b", " \n\r\n\t\n"},        // blank lines only: the same
    {"t", "abc\n+7\n"},          // no number at all
    {"i", "2\nx\n3\n\n5\n"},     // lines without a number among the primes
    {"c", "2\n3\n5\n1"},         // unfinished last line, cut
    {"f", "2\n3\n11"},           // last line without its line feed, kept
    {"n", "2\n3\nmes notes"},    // unfinished line of text, kept
    {"m", "2\n3\n4294967295\n"}, // nothing left to test
    {"h", "2\n3\n4294967291\n"}, // a minimum limit no allowed answer reaches
};
constexpr const char* folder_name = "d"; // a directory, not a save file
constexpr const char* locked_name = "l"; // in use by another program

// A folder for the whole fuzzing session, removed at the end.
struct session_folder {
    fs::path path;

    session_folder()
    {
        std::string pattern = (fs::temp_directory_path() / "premiers-dialogue-XXXXXX").string();
        expect(::mkdtemp(pattern.data()) != nullptr, "temporary folder created");
        path = pattern;
    }
    ~session_folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    session_folder(const session_folder&) = delete;
    session_folder& operator=(const session_folder&) = delete;
};

// For one input: the folder filled afresh and made current, with one save file locked as if by
// another program; emptied and left again afterwards.
struct prepared_folder {
    fs::path previous = fs::current_path();
    fs::path path;
    os_file lock;

    explicit prepared_folder(const fs::path& folder) : path(folder)
    {
        fs::current_path(path);
        for (const auto& [name, content] : save_files) {
            std::ofstream(name, std::ios::binary) << content;
        }
        fs::create_directory(folder_name);
        std::ofstream(locked_name) << "2\n3\n";
        lock = os_file(::open(locked_name, O_RDONLY | O_CLOEXEC));
        expect(lock.is_open() && ::flock(static_cast<int>(lock.native()), LOCK_EX | LOCK_NB) == 0, "save file locked");
    }
    ~prepared_folder()
    {
        lock = os_file{};
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
            fs::remove_all(entry.path());
        }
        fs::current_path(previous);
    }
    prepared_folder(const prepared_folder&) = delete;
    prepared_folder& operator=(const prepared_folder&) = delete;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!runs_briefly(input)) {
        return -1; // kept out of the corpus
    }
    static const session_folder session;
    const prepared_folder folder(session.path);
    std::istringstream console_input(input);
    std::ostringstream console;
    const int status = run_dialogue(console_input, console);
    expect(status == 0 || status == 1, "exit status 0 or 1");
    expect(console.str().starts_with("Bienvenue dans le programme de generation de nombres premiers\n"),
           "banner first");
    return 0;
}
