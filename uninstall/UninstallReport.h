#pragma once

#include "Catalogue.h"
#include "RemovalCommand.h"
#include "RemovalPlan.h"

#include <string>
#include <vector>

namespace Kavrin
{
/** Asks the system whether the application named Pro Tools is running. */
inline constexpr const char* proToolsQuery = "osascript -e \"application \\\"Pro Tools\\\" is running\"";

inline constexpr const char* proToolsRunningMessage =
    "Pro Tools is running.\n\nPlease quit Pro Tools before uninstalling any Kavrin-360 products.";

/** Pro Tools counts as running only on the exact answer "true\n"; anything else, errors included,
    counts as not running. */
bool proToolsRunning (const std::string& queryOutput);

/** A path or message made safe for one line of text: control characters and backslashes escaped
    (\n, \t, \xHH, \\), so that no name can add lines of its own. */
std::string escapeControlCharacters (const std::string& text);

/** "Uninstall of A, B is complete." for the given names, or "Uninstall is complete." for none. */
std::string completionText (const std::vector<std::string>& names);

/** What the privileged runner answered. */
struct RunnerAnswer
{
    enum class Kind
    {
        done, ///< root's shell text ran to its end: the steps and the check say what it did
        cancelled, ///< the authentication was dismissed ("User canceled.", -128): nothing ran
        failed ///< any other answer: nothing ran, or the text stopped before its end
    };

    Kind kind = Kind::done;
    std::string message; ///< the runner's own words, for cancelled and failed
};

/** Reads the runner's output (standard output and error joined; lines end in \n or \r). Its last
    line decides: root's own end line means done; "execution error: MESSAGE (CODE)" or
    "syntax error: …" as osascript writes them, or any other line, means it did not run to its end. */
RunnerAnswer readRunnerAnswer (const std::string& output);

/** What the step results add to the check: a folder that root refused makes every path it held
    refused, whatever the disk shows now (the link above may have gone since). */
RemovalCheck withStepResults (RemovalCheck check, const RemovalPlan& plan, const std::vector<StepResult>& results);

/** "Removing in /Library/…: rm: cannot remove …" for each step that failed, in plan order. */
std::vector<std::string> stepErrors (const RemovalPlan& plan, const std::vector<StepResult>& results);

/** True when a step was stopped by macOS's protection of applications (App Management). */
bool blockedByAppManagement (const std::vector<StepResult>& results);

inline constexpr const char* appManagementHint =
    "macOS did not allow the change: allow Kavrin-360 Uninstall under System Settings > Privacy & Security > "
    "App Management (or Full Disk Access), then try again.";

/** The reason given for a refused path. */
inline constexpr const char* refusedReason = "a folder above it is a link";

/** What the plan left alone on purpose, in words: "kept FOLDER: it still holds ENTRY (PRODUCT)". */
std::string keptText (const KeptFolder& kept);

/** Why the running bundle was not removed, in words; "" when it was not left out. */
std::string bundleLeftOutText (const RemovalPlan& plan);

/** How one uninstall ended, and what the user is told. */
struct UninstallOutcome
{
    enum class Kind
    {
        complete, ///< nothing of the plan is left: the overlay shows the completion text
        incomplete, ///< the command ran but entries remain, could not be checked or were refused
        cancelled, ///< the authentication was cancelled: nothing was removed
        failed ///< the runner failed
    };

    Kind kind = Kind::complete;
    std::string warning; ///< the alert's text; empty when there is nothing to warn about
};

/** Judges one uninstall from the runner's answer, its steps' results, the check afterwards (with
    the steps' refusals) and what the plan left out on purpose (home entries without a home, kept
    folders, a bundle that may not be removed). `retrying` is true when some products stay ticked
    for another try. */
UninstallOutcome judgeUninstall (const RunnerAnswer& answer, const std::vector<StepResult>& results,
                                 const RemovalCheck& check, const RemovalPlan& plan, bool retrying);

/** Which products stay ticked after an uninstall: those that were ticked, are still installed and
    whose list still has an entry among the check's leftovers (remaining, unchecked or refused), so
    that "UNINSTALL" retries exactly them. A product that is no longer installed is never re-ticked:
    its tick would block the lists it shares. All vectors are the products', in catalogue order. */
std::vector<bool> productsToRetry (const std::vector<const PathList*>& lists, const std::vector<bool>& ticked,
                                   const std::vector<bool>& installed, const RemovalCheck& check,
                                   const std::string& home);

/** The warning shown when the uninstall could not be started at all. */
std::string couldNotStartMessage (const std::string& reason);
} // namespace Kavrin
