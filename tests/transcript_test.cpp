// The one test every transcript table runs: the session through pipes, compared byte for byte (a
// Windows build's line ends aside: see with_lf_line_ends).

#include "transcript_texts.hpp"

#include <gtest/gtest.h>

namespace transcript {

TEST_P(Transcript, ConsoleFilesAndExitStatus)
{
    const transcript_case& expected = GetParam();
    const temporary_folder folder;
    for (const auto& [name, content] : expected.folder_before) {
        write_file(folder / name, content);
    }
    const run_result result = run_session(folder.path, expected.input);
    EXPECT_EQ(with_lf_line_ends(result.output), with_lf_line_ends(expected.output));
    EXPECT_EQ(result.exit_status, expected.exit_status);
    EXPECT_EQ(with_lf_line_ends(folder_content(folder.path)), with_lf_line_ends(expected.folder_after));
}

} // namespace transcript
