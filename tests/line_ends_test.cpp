// The line ends the program writes, which the transcripts set aside for a Windows build (see
// with_lf_line_ends): every line of its console and every line it adds to a save file ends with
// its own line end (CR LF on Windows), and the lines a resumed file held keep theirs.

#include "program_driver.hpp"
#include "transcript_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace transcript;

namespace {

// A resume of save.txt, holding before, to 13: the file must then hold after.
transcript_case resume_to_13(std::string name, const std::string& before, std::string after)
{
    return {std::move(name),
            "o save.txt 13 1\n\n",
            with_program_line_ends(resume_until_loading() + loaded + file_opened + limit_prompt(8) + display_menu
                                   + progress_run_start + progress({{11, 4}, {13, 5}}, 13) + closing_report(13)),
            0,
            {{"save.txt", std::move(after)}},
            {{"save.txt", before}}};
}

TEST(LineEnds, ConsoleAndNewSaveFileLinesEndWithTheProgramsLineEnd)
{
    const std::string to_30 = progress({{5, 2}, {7, 3}, {11, 4}, {13, 5}, {17, 6}, {19, 7}, {23, 8}, {29, 9}}, 30);
    const std::string new_lines = with_program_line_ends("11\n13\n");
    const std::vector<transcript_case> sessions = {
        {"fresh start",
         "n save.txt 30 1\n\n",
         with_program_line_ends(fresh_start_until_limit() + display_menu + progress_run_start + to_30
                                + closing_report(29)),
         0,
         {{"save.txt", with_program_line_ends(fixture_text("fresh_run/primes_to_30.txt"))}}},
        resume_to_13("resume of LF lines", primes_to_7, primes_to_7 + new_lines),
        resume_to_13("resume of CR LF lines", "2\r\n3\r\n5\r\n7\r\n", "2\r\n3\r\n5\r\n7\r\n" + new_lines),
        resume_to_13("resume of a last line without its line end", "2\n3\n5\n7",
                     "2\n3\n5\n7" + with_program_line_ends("\n") + new_lines),
        // Cut between its CR and its LF: the LF alone ends it, never a second CR.
        resume_to_13("resume of a last line cut after its CR", "2\r\n3\r\n5\r\n7\r",
                     "2\r\n3\r\n5\r\n7\r\n" + new_lines),
    };
    for (const transcript_case& session : sessions) {
        SCOPED_TRACE(session.name);
        expect_session(session, true);
    }
}

} // namespace
