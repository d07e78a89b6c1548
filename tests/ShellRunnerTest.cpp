#include "MainComponent.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
struct RunnerCase
{
    const char* what;
    std::string command;
    std::string output;
};

struct ShellRunnerTest : ::testing::TestWithParam<RunnerCase>
{};

TEST_P (ShellRunnerTest, ReturnsExactlyWhatTheCommandPrinted)
{
    EXPECT_EQ (MainContentComponent::exec (GetParam().command), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P (Cases, ShellRunnerTest, ::testing::Values (RunnerCase { "true with its newline", "echo true", "true\n" }, RunnerCase { "false with its newline", "echo false", "false\n" }, RunnerCase { "nothing", "true", "" }, RunnerCase { "no final newline added", "printf abc", "abc" }, RunnerCase { "a long line comes back joined", "printf '%0300d\\n' 7", std::string (299, '0') + "7\n" },
                                                                     // Reads are 127 characters: a NUL at byte 127 loses nothing of the next read; the rest of a
                                                                     // read after a NUL is lost.
                                                                     RunnerCase { "NUL ends its piece only", "printf '%0126d\\000%s' 0 bbbb", std::string (126, '0') + "bbbb" }, RunnerCase { "characters after a NUL in the same piece go", "printf 'ab\\000cd\\nef'", "abef" }, RunnerCase { "standard error is not captured", "echo oops >&2", "" }, RunnerCase { "a failing status still gives its output", "echo partial; exit 3", "partial\n" }, RunnerCase { "a here-document reaches the shell as written", "cat <<END\nsum $((1+1)) \"q\"\nEND", "sum 2 \"q\"\n" }),
                          [] (const auto& testCase) { return std::to_string (testCase.index); });

// Real exhaustion, in a child process: with descriptors 0 to 2 taken and a limit of three, no
// pipe can be opened.
[[noreturn]] void runWithoutFreeDescriptors()
{
    rlimit none { 3, 3 };
    ::setrlimit (RLIMIT_NOFILE, &none);
    try
    {
        MainContentComponent::exec ("echo never");
    }
    catch (const std::runtime_error& e)
    {
        ::_exit (std::string (e.what()) == "popen() failed!" ? 0 : 2);
    }
    ::_exit (1);
}

TEST (ShellRunnerFailure, NoFreeDescriptorThrowsPopenFailed)
{
    EXPECT_EXIT (runWithoutFreeDescriptors(), ::testing::ExitedWithCode (0), "");
}
} // namespace
