// The baseline for bench/measure.sh: the search as first written, with none of the program's speed-ups.
// Every odd candidate is divided by the known primes (is_prime), and every prime found goes to
// the file in a write call of its own, as a flush after each line does.
//
//     straightforward_loop LIMIT FILE

#include "search/prime_finder.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

bool write_line(int fd, std::uint64_t number)
{
    char line[24];
    char* const end = std::to_chars(line, line + sizeof line - 1, number).ptr;
    *end = '\n';
    const auto length = static_cast<std::size_t>(end + 1 - line);
    return ::write(fd, line, length) == static_cast<ssize_t>(length);
}

} // namespace

int main(int argc, char** argv)
{
    std::uint32_t limit = 0;
    const std::string_view limit_text = argc == 3 ? argv[1] : "";
    const auto parsed = std::from_chars(limit_text.data(), limit_text.data() + limit_text.size(), limit);
    if (argc != 3 || parsed.ec != std::errc{} || parsed.ptr != limit_text.data() + limit_text.size()) {
        std::fprintf(stderr, "usage: %s LIMIT FILE (LIMIT a 32-bit number)\n",
                     argc > 0 ? argv[0] : "straightforward_loop");
        return 2;
    }
    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }

    prime_list primes{2, 3};
    bool written = write_line(fd, 2) && write_line(fd, 3);
    for (std::uint64_t candidate = 5; written && candidate <= limit; candidate += 2) {
        const auto number = static_cast<std::uint32_t>(candidate);
        if (is_prime(number, primes).prime) {
            primes.append(number);
            written = write_line(fd, number);
        }
    }
    if (!written || ::close(fd) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
