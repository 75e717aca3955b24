#include "start_up.hpp"

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>
// mallopt is glibc's (other C libraries have no <malloc.h>, or one that only says to use
// <stdlib.h>); __GLIBC__ comes with the headers above.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// One memory pool for both threads: they allocate little and seldom, and under an address-space
// limit a second pool cannot be reserved, after which every small allocation of the second thread
// would take a page of its own. Other C libraries' allocators are left as they are.
void use_one_memory_pool()
{
#if defined(M_ARENA_MAX)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace

void prepare_process()
{
    fill_closed_standard_descriptors();
    use_one_memory_pool();
    // Past a file size limit (ulimit -f), a write then fails and is reported like any other
    // failed write, instead of the signal ending the program in the middle of a line.
    std::signal(SIGXFSZ, SIG_IGN);
}
