#pragma once

#include "Catalogue.h"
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

/** "Uninstall of A, B is complete." for the given names, or "Uninstall is complete." for none. */
std::string completionText (const std::vector<std::string>& names);

/** What the privileged runner answered. */
struct RunnerAnswer
{
    enum class Kind
    {
        done, ///< the privileged shell ran (whatever its last command's status): the check decides
        cancelled, ///< the authentication was dismissed ("User canceled.", -128): nothing ran
        failed ///< any other error of the runner: nothing ran, or nothing can be said of it
    };

    Kind kind = Kind::done;
    std::string message; ///< the runner's own words, for cancelled and failed
};

/** Reads the runner's output (standard output and error joined). Its last line decides:
    "execution error: MESSAGE (CODE)" or "syntax error: …" as osascript writes them; a positive
    CODE is the exit status of a privileged shell that ran. */
RunnerAnswer readRunnerAnswer (const std::string& output);

/** How one uninstall ended, and what the user is told. */
struct UninstallOutcome
{
    enum class Kind
    {
        complete, ///< nothing of the plan is left: the overlay shows the completion text
        incomplete, ///< the command ran but entries remain or could not be checked
        cancelled, ///< the authentication was cancelled: nothing was removed
        failed ///< the runner failed
    };

    Kind kind = Kind::complete;
    std::string warning; ///< the alert's text; empty when there is nothing to warn about
};

/** Judges one uninstall from the runner's answer, the check afterwards and what the plan left out
    on purpose (home entries without a home, a bundle that may not be removed). `retrying` is true
    when some products stay ticked for another try. */
UninstallOutcome judgeUninstall (const RunnerAnswer& answer, const RemovalCheck& check,
                                 const RemovalPlan& plan, bool retrying);

/** Which products stay ticked after an uninstall: those that were ticked and whose list still has
    an entry among the check's leftovers (remaining or unchecked), so that "UNINSTALL" retries
    exactly them. `lists` and `ticked` are the products' in catalogue order. */
std::vector<bool> productsToRetry (const std::vector<const PathList*>& lists, const std::vector<bool>& ticked,
                                   const RemovalCheck& check, const std::string& home);

/** The warning shown when the uninstall could not be started at all. */
std::string couldNotStartMessage (const std::string& reason);
} // namespace Kavrin
