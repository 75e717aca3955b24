// The one test every transcript table runs: the session through pipes, compared byte for byte (a
// Windows build's line ends aside: see with_lf_line_ends).

#include "transcript_texts.hpp"

#include <gtest/gtest.h>

namespace transcript {

TEST_P(Transcript, ConsoleFilesAndExitStatus)
{
    expect_session(GetParam(), false);
}

} // namespace transcript
