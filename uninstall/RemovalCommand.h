#pragma once

#include "RemovalPlan.h"

#include <string>
#include <vector>

namespace Kavrin
{
/** Double-quotes `text` for the POSIX shell so that every character is taken literally:
    a backslash goes before each double quote, backslash, dollar sign and backtick. */
std::string quoteForShell (const std::string& text);

/** Root's shell text made ready for the runner: written into the AppleScript string literal of a
    `do shell script` statement (a backslash before each backslash and double quote, a newline as
    \n), inside an unquoted here-document (a backslash before each backslash, dollar sign and
    backtick). */
std::string escapeForRunnerScript (const std::string& shellText);

/** Who runs root's shell text. */
enum class RootShell
{
    runnerScript, ///< the window's `do shell script`, which sets its own PATH
    consoleProgram ///< the console program run by root, whose caller's PATH is not to be trusted
};

/** The line each step prints on standard output, then its number and status. */
inline constexpr const char* stepLinePrefix = "kavrin-step ";
/** The last line of root's shell text: seeing it means the whole text ran. */
inline constexpr const char* shellEndLine = "kavrin-end";

/** Root's shell text: one command per step of the plan, in order, each printing one status line
    ("ok", "nothing to do", "refused" or "failed" with the tool's first error line, control
    characters replaced), tools called by absolute path, then the end line and exit 0. Root enters
    each folder with cd -P, asks the kernel where it is (/bin/pwd -P) and removes what is in it by
    name, refusing a folder that is not where it is written; the home's paths go with the account's own rights (sudo, which root
    runs without a password). Nothing else reaches standard output. */
std::string removalShellText (const RemovalPlan& plan, RootShell shell);

/** The one command line that hands the privileged runner a `do shell script ... with administrator
    privileges` statement with the plan's shell text. The runner's error output joins its standard
    output, so that the caller reads its answer. */
std::string buildRemovalCommand (const std::string& quotedRunnerPath, const RemovalPlan& plan);

/** What one step's status line said. */
struct StepResult
{
    enum class Status
    {
        notRun, ///< no line came for it: the shell ended before, or never started
        ok,
        nothingToDo, ///< not loaded, no such process, a receipt the system does not know, a missing folder
        refused, ///< a folder above is a link: root did not act
        failed
    };

    Status status = Status::notRun;
    std::string error; ///< the tool's first error line, for failed
};

/** Reads the status lines out of the shell's output (lines end in \n or \r, as osascript turns
    them), one result per step of the plan; lines of any other form are ignored. */
std::vector<StepResult> readStepResults (const std::string& output, std::size_t numSteps);

/** The plain words for a status: "ok", "nothing to do", "refused", "failed", "not run". */
const char* statusName (StepResult::Status status);
} // namespace Kavrin
