// Holds a write record lock over the whole of a file, as apt and dpkg hold theirs, until it is
// ended, saying "held" once it has it: the install script's test plays a busy package manager
// with it. With --unnamed, the lock is one of the open file description, whose holder the lock
// query cannot name (it gives no process), as for a holder in another PID namespace: apt then
// prints the shorter of its messages, which its catalogues translate.
//
// Usage: hold_record_lock [--unnamed] FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string_view>

int main(int argc, char** argv)
{
    const bool unnamed = argc == 3 && std::string_view(argv[1]) == "--unnamed";
    if (argc != 2 && !unnamed) {
        std::cerr << "Usage: hold_record_lock [--unnamed] FILE\n";
        return 2;
    }
    const char* const file = argv[argc - 1];
    const int fd = ::open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, unnamed ? F_OFD_SETLKW : F_SETLKW, &whole_file) != 0) {
        std::perror(file);
        return 1;
    }
    std::cout << "held" << std::endl;
    ::pause();
}
