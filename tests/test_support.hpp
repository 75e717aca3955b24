#pragma once

#include "prime_list.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A folder of its own for one test, removed when the test ends.
struct temporary_folder {
    std::filesystem::path path;

    temporary_folder();
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// The save file name the tests type, unless a test needs another.
inline constexpr const char* save_name = "premiers.txt";

// The three runs of the program.
enum class run_kind { unlimited, progress, silent };

std::string read_file(const std::filesystem::path& path);

// Every entry below folder by relative path, with the bytes of each file; a folder shows as its
// path with a trailing slash and no content. With permissions, each entry's permission bits (in
// octal) and a blank come first.
std::map<std::string, std::string> folder_content(const std::filesystem::path& folder, bool with_permissions = false);
void write_file(const std::filesystem::path& path, const std::string& content);

// The primes up to limit, computed independently of the program.
std::vector<std::uint32_t> primes_up_to(std::uint32_t limit);
// The same, one per line, as the save file holds them.
std::string prime_lines_up_to(std::uint32_t limit);
// The number on the last line of lines, each line holding one number and ending with a line feed.
std::uint32_t last_line_number(std::string_view lines);

// How a prime_list shows in a failed expectation: its size, last entry and first entries.
void PrintTo(const prime_list& primes, std::ostream* out);
