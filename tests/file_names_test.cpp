// Save files named with accented letters: the file created or resumed is the one whose name the
// user typed. A Windows build reads the name's bytes in the console's input code page, typed or
// redirected (the OEM code page under wine, 437 or 850, where é is 0x82); elsewhere the name's
// bytes are the file's own.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace transcript;

namespace {

std::vector<transcript_case> accented_name_cases()
{
    const std::string typed = program_is_windows_build() ? "\x82t\x82.txt" : "\xc3\xa9t\xc3\xa9.txt";
    const std::string on_disk = "\xc3\xa9t\xc3\xa9.txt"; // été.txt in UTF-8
    return {
        {"fresh_start",
         "n " + typed + " 7 2\n\n",
         fresh_start_until_limit() + display_menu + silent_run_start + closing_report(7),
         0,
         {{on_disk, primes_to_7}}},
        {"resume",
         "o " + typed + " 13 2\n\n",
         resume_until_loading() + loaded + file_opened + limit_prompt(8) + display_menu + silent_run_start
             + closing_report(13),
         0,
         {{on_disk, primes_to_7 + "11\n13\n"}},
         {{on_disk, primes_to_7}}},
    };
}

INSTANTIATE_TEST_SUITE_P(AccentedNames, Transcript, testing::ValuesIn(accented_name_cases()), case_name);

} // namespace
