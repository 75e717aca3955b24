#include "dialogue.hpp"

#include <iostream>

int main()
{
    std::ios::sync_with_stdio(false);
    std::cin.tie(&std::cout);
    return run_dialogue(std::cin, std::cout);
}
