#include "dialogue/dialogue.hpp"

#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <iostream>
#include <unistd.h>

namespace {

// A standard descriptor left closed by whoever started the program would be taken by the next
// file opened, the save file: console text would then land in it. Each closed one gets /dev/null.
void fill_closed_standard_descriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1) {
            // Opened in turn, from the lowest: it takes the number just found free.
            ::open("/dev/null", O_RDWR);
        }
    }
}

} // namespace

int main()
{
    fill_closed_standard_descriptors();
    // One memory pool for both threads: they allocate little and seldom, and under an
    // address-space limit a second pool cannot be reserved, after which every small allocation
    // of the second thread would take a page of its own.
    ::mallopt(M_ARENA_MAX, 1);
    // Past a file size limit (ulimit -f), a write then fails and is reported like any other
    // failed write, instead of the signal ending the program in the middle of a line.
    std::signal(SIGXFSZ, SIG_IGN);
    return run_dialogue(std::cin, std::cout);
}
