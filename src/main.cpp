#include "dialogue.hpp"

#include <csignal>
#include <iostream>

int main()
{
    // Past a file size limit (ulimit -f), a write then fails and is reported like any other
    // failed write, instead of the signal ending the program in the middle of a line.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);
    return run_dialogue(std::cin, std::cout);
}
