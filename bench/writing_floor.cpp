// The floor of writing a save file: the bytes of a run written as fast as the save file's own calls
// write them, from one buffer that stays in the processor's cache, in writes of the size given,
// with the space set aside as the save file sets it. A run can write its file no faster than this;
// bench/writer_share.sh times the two side by side.
//
//     writing_floor BYTES WRITE_SIZE FILE

#include "platform/file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace {

bool parse_size(std::string_view text, std::uint64_t& value)
{
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    return parsed.ec == std::errc{} && parsed.ptr == text.data() + text.size() && value > 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t bytes = 0;
    std::uint64_t write_size = 0;
    if (argc != 4 || !parse_size(argv[1], bytes) || !parse_size(argv[2], write_size)) {
        std::fprintf(stderr, "usage: %s BYTES WRITE_SIZE FILE (sizes in bytes, from 1)\n",
                     argc > 0 ? argv[0] : "writing_floor");
        return 2;
    }
    opened_file output = open_for_fresh_start(argv[3]);
    if (output.result != file_open_result::opened) {
        std::fprintf(stderr, "writing_floor: cannot open %s\n", argv[3]);
        return 1;
    }
    // Lines of 10-digit numbers, as most of a run's file holds, cut to the write size.
    std::string text;
    while (text.size() < write_size) {
        text += "4294967291\n";
    }
    text.resize(static_cast<std::size_t>(write_size));
    for (std::uint64_t written = 0; written < bytes;) {
        const std::string_view piece(text.data(), static_cast<std::size_t>(std::min(write_size, bytes - written)));
        if (!append_bytes(output.file, piece)) {
            std::fprintf(stderr, "writing_floor: a write to %s failed\n", argv[3]);
            return 1;
        }
        set_space_aside(output.file, piece.size());
        written += piece.size();
    }
    static_cast<void>(give_back_space_aside(output.file));
    return close_file(output.file) ? 0 : 1;
}
