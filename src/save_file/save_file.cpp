#include "save_file.hpp"

#include "file_loading.hpp"
#include "platform/stop_signals.hpp"

#include <algorithm>
#include <string>

namespace {

// The last bytes the loading read are kept: enough to tell a rewritten end from the one loaded.
constexpr std::size_t end_kept = 4096;

open_status status_of_open(file_open_result result)
{
    switch (result) {
    case file_open_result::opened:
        return open_status::opened;
    case file_open_result::in_use:
        return open_status::in_use;
    case file_open_result::too_many_files:
        return open_status::too_many_files;
    case file_open_result::failed:
        break;
    }
    return open_status::failed;
}

// The size of the file up to the end of its last whole line, read from the file itself: another
// program may have changed it meanwhile. Nothing when it cannot be read back.
std::optional<std::uint64_t> whole_lines_size(const os_file& reader)
{
    const std::optional<std::uint64_t> size = size_of(reader);
    if (!size) {
        return std::nullopt;
    }
    char tail[4096];
    for (std::uint64_t end = *size; end > 0;) {
        const std::uint64_t start = end > sizeof tail ? end - sizeof tail : 0;
        const std::optional<std::size_t> count = read_at(reader, tail, static_cast<std::size_t>(end - start), start);
        if (!count || *count == 0) {
            return std::nullopt;
        }
        const std::string_view text(tail, *count);
        if (const std::size_t line_feed = text.rfind('\n'); line_feed != std::string_view::npos) {
            return start + line_feed + 1;
        }
        end = start;
    }
    return 0;
}

} // namespace

void save_file::remember_end_read(std::string_view text)
{
    size_read_ += text.size();
    end_read_.append(text.substr(text.size() - std::min(text.size(), end_kept)));
    end_read_.erase(0, end_read_.size() - std::min(end_read_.size(), end_kept));
}

// Whether the file still ends as the loading read it: the same size and the same last bytes.
bool save_file::ends_as_read() const
{
    if (size_of(loaded_from_) != size_read_) {
        return false;
    }
    std::string end(end_read_.size(), '\0');
    return read_at(loaded_from_, end.data(), end.size(), size_read_ - end.size()) == end.size() && end == end_read_;
}

// The file a regular save file is read through: the one the resume loaded it from, or else the
// output, opened for reading too. Nothing new needs opening when a write fails.
const os_file& save_file::reading_file() const
{
    return loaded_from_.is_open() ? loaded_from_ : output_;
}

open_status save_file::create_for_fresh_start(const std::string& name)
{
    opened_file opened = open_for_fresh_start(name);
    if (opened.result == file_open_result::opened) {
        output_ = std::move(opened.file);
        regular_ = opened.regular;
    }
    return status_of_open(opened.result);
}

bool save_file::write_seed_primes()
{
    const search_start start = fresh_start();
    std::string lines;
    for (const std::uint32_t seed : start.primes.first_entries()) {
        lines += std::to_string(seed) + '\n';
    }
    return write(lines);
}

open_status save_file::open_to_resume(const std::string& name)
{
    opened_file opened = open_for_resume(name);
    if (opened.result == file_open_result::opened) {
        loaded_from_ = std::move(opened.file);
        writable_ = opened.writable;
    }
    return status_of_open(opened.result);
}

std::optional<load_summary> save_file::load(prime_list& primes, std::uint64_t most_numbers)
{
    std::optional<load_summary> loaded =
        load_numbers(loaded_from_, primes, most_numbers, [this](std::string_view text) { remember_end_read(text); });
    if (loaded) {
        loaded_ = *loaded;
    }
    return loaded;
}

open_status save_file::open_to_append()
{
    const std::optional<bool> named = still_named(loaded_from_);
    if (!named) {
        return open_status::failed;
    }
    // What would be appended to a file without a name would be lost.
    if (!*named) {
        return open_status::deleted;
    }
    // Appending after lines the loading did not read would put primes out of order or twice.
    if (!ends_as_read()) {
        return open_status::changed;
    }
    // Opened read-only: the file may not be written (its permissions, a read-only disk).
    if (!writable_) {
        return open_status::failed;
    }
    opened_file opened = second_handle(loaded_from_);
    if (opened.result == file_open_result::opened) {
        output_ = std::move(opened.file);
    }
    return status_of_open(opened.result);
}

reopened_file save_file::reopen_to_append()
{
    reopened_file reopened{open_to_append()};
    if (reopened.status != open_status::opened) {
        return reopened;
    }
    bool written = true;
    if (!loaded_.has_non_blank_line) {
        written = cut_to_size(output_, 0) && write_seed_primes();
        // Blanks, then a zero byte: nothing is left of what it held.
        reopened.end_removed = written && loaded_.cut_offset.has_value();
    } else if (loaded_.cut_offset) {
        written = cut_to_size(output_, *loaded_.cut_offset);
        reopened.end_removed = written;
    } else if (loaded_.last_line_feed_missing) {
        // A line cut between its carriage return and its line feed gets the line feed alone, not a
        // second carriage return.
        written = end_read_.ends_with('\r') ? append_to_output(1, [this] { return append_bytes(output_, "\n"); })
                                            : write("\n");
    }
    if (!written) {
        reopened.status = open_status::write_failed;
    }
    return reopened;
}

bool save_file::write(std::string_view text)
{
    return write(std::span(&text, 1));
}

bool save_file::write(std::span<const std::string_view> texts)
{
    std::size_t size = 0;
    for (const std::string_view text : texts) {
        size += text.size();
    }
    return append_to_output(size, [&] { return append_whole(output_, texts); });
}

template <class Append>
bool save_file::append_to_output(std::size_t size, Append append)
{
    // A stream has no file to keep in whole lines, and its write may block for good on a reader
    // that stopped reading: the stop signals must still end the program then.
    std::optional<stop_signals_held> signals_held;
    if (regular_) {
        signals_held.emplace();
    }
    if (append()) {
        if (regular_) {
            set_space_aside(output_, size);
        }
        return true;
    }
    if (regular_) {
        // Cut back, never lengthen: when the end cannot be read back, the next resume removes
        // an unfinished last line instead.
        if (const std::optional<std::uint64_t> whole = whole_lines_size(reading_file())) {
            cut_to_size(output_, *whole);
        }
    }
    return false;
}

bool save_file::has_name() const
{
    return !regular_ || still_named(output_).value_or(true);
}

save_file::~save_file()
{
    if (output_.is_open() && regular_) {
        static_cast<void>(give_back_space_aside(output_));
    }
}

bool save_file::close()
{
    if (regular_) {
        // Space kept changes nothing the file reads: the closing goes on.
        static_cast<void>(give_back_space_aside(output_));
    }
    return close_file(output_);
}
