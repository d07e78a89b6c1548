// The privileged runner itself, inside the private view: the answers of osascript's
// `do shell script … with administrator privileges`, as the window reads them. Runs as the view's
// ordinary account, from a copy of the bundle (see run-bundled.sh).

#include "PrivateDisk.h"
#include "RemovalCommand.h"
#include "RemovalRun.h"

#include <unistd.h>

namespace
{
using namespace PrivateDisk;

struct RunnerTest : PrivateDisk::Test
{
    void SetUp() override
    {
        PrivateDisk::Test::SetUp();
        ASSERT_NE (::getuid(), 0u) << "the runner is started by the view's account";
        ASSERT_TRUE (fs::exists (Kavrin::runnerPathFor (runningBundle()))) << "run through tests/run-bundled.sh";
        setPrompt ("accept");
    }
};

struct RunnerAnswerCase
{
    const char* what;
    const char* statement;
    const char* prompt;
    bool pkexecStartable;
    std::string answer; // the runner's last line
    Kavrin::RunnerAnswer::Kind kind;
};

struct PrivilegedRunner : RunnerTest, ::testing::WithParamInterface<RunnerAnswerCase>
{};

TEST_P (PrivilegedRunner, AnswersLikeOsascript)
{
    const auto& c = GetParam();
    setPrompt (c.prompt);
    if (! c.pkexecStartable)
    {
        AsRoot admin;
        fs::permissions ("/usr/bin/pkexec", fs::perms::owner_read | fs::perms::owner_write);
    }
    struct Restore
    {
        ~Restore()
        {
            AsRoot admin;
            fs::permissions ("/usr/bin/pkexec", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                                    | fs::perms::others_read | fs::perms::others_exec);
        }
    } restore;

    const auto output = MainContentComponent::exec (Kavrin::quoteForShell (Kavrin::runnerPathFor (runningBundle()))
                                                    + " 2>&1 <<END\n" + c.statement + "\nEND");
    EXPECT_EQ (output.substr (output.rfind ('\n', output.size() - 2) + 1), c.answer + "\n") << output;
    EXPECT_EQ (Kavrin::readRunnerAnswer (output).kind, c.kind);
}

using K = Kavrin::RunnerAnswer::Kind;
// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, PrivilegedRunner, ::testing::Values (
    RunnerAnswerCase { "pkexec_cannot_be_started", "do shell script \"true\" with administrator privileges", "accept", false,
                       "execution error: cannot start /usr/bin/pkexec: Permission denied (-1)", K::failed },
    RunnerAnswerCase { "the_root_shells_last_command_is_missing", "do shell script \"true; nosuchcommand\" with administrator privileges", "accept", true,
                       "execution error: sh: 1: eval: nosuchcommand: not found (127)", K::failed },
    RunnerAnswerCase { "the_prompt_is_cancelled", "do shell script \"true\" with administrator privileges", "cancel", true,
                       "execution error: User canceled. (-128)", K::cancelled },
    RunnerAnswerCase { "the_root_shell_itself_answers_126", "do shell script \"exit 126\" with administrator privileges", "accept", true,
                       "execution error: The command exited with a non-zero status. (126)", K::failed },
    // As do shell script answers: line feeds become carriage returns, the error output is dropped.
    RunnerAnswerCase { "the_root_shell_is_root", "do shell script \"id -u; echo oops >&2; echo kavrin-end\" with administrator privileges", "accept", true,
                       "0\rkavrin-end", K::done }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

} // namespace
