#include "UninstallReport.h"

#include <gtest/gtest.h>

namespace
{
using Kind = Kavrin::UninstallOutcome::Kind;

struct OutcomeCase
{
    const char* what;
    std::string runnerOutput;
    Kavrin::RemovalCheck check;
    int homeEntriesLeftOut;
    bool retrying;
    Kind kind;
    std::vector<std::string> told; // pieces of the warning, in order; none: no warning at all
};

struct UninstallOutcomeTest : ::testing::TestWithParam<OutcomeCase>
{};

TEST_P (UninstallOutcomeTest, TheUserIsToldWhatHappened)
{
    const auto& c = GetParam();
    Kavrin::RemovalPlan plan;
    plan.homeEntriesLeftOut = c.homeEntriesLeftOut;

    const auto outcome = Kavrin::judgeUninstall (Kavrin::readRunnerAnswer (c.runnerOutput), c.check, plan, c.retrying);

    EXPECT_EQ (outcome.kind, c.kind);
    EXPECT_EQ (outcome.warning.empty(), c.told.empty()) << outcome.warning;
    std::size_t from = 0;
    for (const auto& piece : c.told)
    {
        const auto at = outcome.warning.find (piece, from);
        EXPECT_NE (at, std::string::npos) << "missing, or out of order: " << piece << "\nin: " << outcome.warning;
        from = at == std::string::npos ? from : at + piece.size();
    }
}

const std::string cancelled = "0:0: execution error: User canceled. (-128)\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, UninstallOutcomeTest, ::testing::Values (
    OutcomeCase { "done, nothing left", "", {}, 0, false, Kind::complete, {} },
    OutcomeCase { "done, the tools printed things", "Forgot package 'com.kavrin-audio.pkg.X' on '/'.\n", {}, 0, false, Kind::complete, {} },
    OutcomeCase { "done, the last receipt was unknown", "execution error: No receipt for 'com.x' found at '/'. (1)\n", {}, 0, false, Kind::complete, {} },
    OutcomeCase { "done, one entry left", "", { { "/Library/A" }, {} }, 0, true, Kind::incomplete,
                  { "did not complete: 1 item is still on disk:\n/Library/A", "stay ticked: click UNINSTALL to try again." } },
    OutcomeCase { "done, five left: three named", "", { { "/a", "/b", "/c", "/d", "/e" }, {} }, 0, false, Kind::incomplete,
                  { "5 items are still on disk:\n/a\n/b\n/c\n(and 2 more)", "Click UNINSTALL to try again." } },
    OutcomeCase { "done, an unreadable entry is not gone", "", { {}, { "/Users/ann/Library/X" } }, 0, true, Kind::incomplete,
                  { "1 item could not be checked", "/Users/ann/Library/X" } },
    OutcomeCase { "cancelled, with nothing on disk", cancelled, {}, 0, false, Kind::cancelled,
                  { "The uninstall was cancelled: nothing was removed.", "click UNINSTALL to try again." } },
    OutcomeCase { "cancelled, whatever the disk says", cancelled, { { "/Library/A" }, {} }, 0, true, Kind::cancelled,
                  { "cancelled: nothing was removed." } },
    OutcomeCase { "failed: the prompt could not be started", "execution error: cannot start /usr/bin/pkexec: No such file or directory (-1)\n",
                  { { "/Library/A" }, {} }, 0, true, Kind::failed,
                  { "could not be carried out: cannot start /usr/bin/pkexec: No such file or directory", "1 item is still on disk:\n/Library/A" } },
    OutcomeCase { "failed: a syntax error", "syntax error: Expected end of line. (-2741)\n", {}, 0, false, Kind::failed,
                  { "could not be carried out: Expected end of line." } },
    OutcomeCase { "an answer of no known form leaves it to the disk", "sh: 1: /Applications/K.app/Contents/Resources/K: not found\n", {}, 0, false,
                  Kind::complete, {} },
    OutcomeCase { "done without a home: told why", "", {}, 4, false, Kind::complete,
                  { "Your home folder could not be found safely", "4 items in it were left alone." } }),
    [] (const auto& testCase) {
        std::string name;
        for (const char* c = testCase.param.what; *c != 0; ++c)
            name += std::isalnum ((unsigned char) *c) ? *c : '_';
        return name;
    });
// clang-format on

TEST (RunnerAnswer, OnlyTheLastLineSpeaks)
{
    // An earlier line that looks like a cancel (a file name, a tool's chatter) decides nothing.
    EXPECT_EQ (Kavrin::readRunnerAnswer (cancelled + "all went well\n").kind, Kavrin::RunnerAnswer::Kind::done);
    EXPECT_EQ (Kavrin::readRunnerAnswer ("x\n" + cancelled + "\n\n").kind, Kavrin::RunnerAnswer::Kind::cancelled);
    EXPECT_EQ (Kavrin::readRunnerAnswer ("execution error: sh: 1: nosuch: not found (127)").message, "sh: 1: nosuch: not found");
}
} // namespace
