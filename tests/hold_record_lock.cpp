// Holds a write record lock over the whole of a file, as apt and dpkg hold theirs, until it is
// ended, saying "held" once it has it: the install script's test plays a busy package manager
// with it.
//
// Usage: hold_record_lock FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "Usage: hold_record_lock FILE\n";
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLKW, &whole_file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::cout << "held" << std::endl;
    ::pause();
}
