/*
 * Prepares the process, then returns the dialogue's result as exit status.
 */
#include "dialogue/dialogue.hpp"
#include "platform/start_up.hpp"

#include <iostream>

int main()
{
    prepare_process();
    return run_dialogue(std::cin, std::cout);
}
