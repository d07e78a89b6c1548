#pragma once

#include "RemovalPlan.h"
#include "RunLog.h"

#include <string>
#include <vector>

namespace Kavrin
{
/** The lines root's text prints: one status line per step, "kavrin-step N STATUS" (the tool's first
    error line follows "failed"), and the end line once all of it ran. The text writes them and
    readStepResults reads them; they are spelled here only. */
namespace StepLine
{
inline constexpr const char* prefix = "kavrin-step ";
inline constexpr const char* ok = "ok";
inline constexpr const char* nothingToDo = "nothing to do";
inline constexpr const char* refused = "refused";
inline constexpr const char* replaceable = "replaceable"; ///< after "refused": its folder can be replaced by others
inline constexpr const char* replaced = "replaced"; ///< after "refused": another entry had taken the planned one's place
inline constexpr const char* failed = "failed";
inline constexpr const char* end = "kavrin-end";
inline constexpr const char* log = "kavrin-log "; ///< the window's text: "ok", or why its line was not written
} // namespace StepLine

/** The PATH of root's shell, which the console program sets and the window's runner sets alike. */
inline constexpr const char* rootPath = "/usr/bin:/bin:/usr/sbin:/sbin";

/** Double-quotes `text` for the POSIX shell so that every character is taken literally:
    a backslash goes before each double quote, backslash, dollar sign and backtick. */
std::string quoteForShell (const std::string& text);

/** Whether every byte of `text` is printable ASCII (0x20 to 0x7E). */
bool isPrintableAscii (const std::string& text);

/** `text` as a printf format that prints exactly its bytes, all of it printable ASCII: each byte
    outside printable ASCII, and each ', % and \, as a three-digit octal escape. */
std::string octalFormat (const std::string& text);

/** Who runs root's shell text. */
enum class RootShell
{
    runnerScript, ///< the window's `do shell script`, which sets its own PATH
    consoleProgram ///< the console program run by root, whose caller's PATH is not to be trusted
};

/** How long, in seconds, a step run with another account's rights may take in the console
    program's text before root kills it (a network home can be slow; an account can stop its own
    process). The window removes only its own user's home and has no limit. */
inline constexpr unsigned defaultAccountStepLimit = 600;

/** Root's shell text, one statement a line: a few functions that print the status lines, then one
    call per step of the plan, in order, then the end line and exit 0. Tools are called by absolute
    path and their output is captured, so nothing else reaches standard output. Root enters each
    folder with cd -P, asks the kernel where it is (/bin/pwd -P) and removes what is in it by name,
    refusing a folder that is not where it is written; the home's paths go with the account's own
    rights (sudo, which root runs without a password). With `log` (the window's), the text ends by
    appending the run's line to the log from what its steps reported. docs/root-shell.sample.sh
    shows it whole. */
std::string removalShellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit = defaultAccountStepLimit,
                              const WindowLog* log = nullptr);

/** The same text with a comment above each step saying what it is for, as the sample shows it. */
std::string commentedShellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit = defaultAccountStepLimit,
                                const WindowLog* log = nullptr);

/** Root's text that puts entries an earlier run left in its step folders back under their names
    (never over another entry), one status line each, in a session as the console program runs it. */
std::string recoveryShellText (const std::vector<StrandedEntry>& entries, const PlatformRules& rules);

/** What one step's status line said. */
struct StepResult
{
    enum class Status
    {
        notRun, ///< no line came for it: the shell ended before, or never started
        ok,
        nothingToDo, ///< not loaded, no such process, a receipt the system does not know, a missing folder
        refused, ///< the folder is not where it is written, or can be replaced by others: root did not act
        failed
    };

    Status status = Status::notRun;
    std::string error; ///< the tool's first error line, for failed; "replaceable" or "replaced" for such a refusal
};

/** The status line's word for it ("ok", "nothing to do", "refused", "failed"), or "not run". */
const char* statusName (StepResult::Status status);

/** Reads the status lines out of the shell's output (lines end in \n or \r, as osascript turns
    them), one result per step of the plan; lines of any other form are ignored. */
std::vector<StepResult> readStepResults (const std::string& output, std::size_t numSteps);
} // namespace Kavrin
