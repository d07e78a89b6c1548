#pragma once

#include "RemovalPlan.h"

#include <string>
#include <vector>

namespace Kavrin
{
/** Every word the window and the console program say about a removal, in one place. */

inline constexpr const char* proToolsRunningMessage =
    "Pro Tools is running.\n\nPlease quit Pro Tools before uninstalling any Kavrin-360 products.";

inline constexpr const char* appManagementHint =
    "macOS did not allow the change: allow Kavrin-360 Uninstall under System Settings > Privacy & Security > "
    "App Management (or Full Disk Access), then try again.";

/** The reasons given for a refused path: a link above it, or its folder found elsewhere. */
inline constexpr const char* refusedReason = "a folder above it is a link";
inline constexpr const char* notWhereWrittenReason = "its folder is not where it is written";
inline constexpr const char* replaceableReason = "its folder can be replaced by other accounts";
inline constexpr const char* replacedReason = "another entry had taken its place";

/** A path or message made safe for one line of text: control characters and backslashes escaped
    (\n, \t, \xHH, \\), so that no name can add lines of its own. */
std::string escapeControlCharacters (const std::string& text);

/** The words for one kind of step: the JSON's `kind`, the console's verb ("stop service …") and
    the window's phrase ("Stopping the service …"). */
struct StepWording
{
    const char* kind;
    const char* verb;
    const char* doing;
};
const StepWording& wordingOf (RemovalStep::Kind kind);

/** "Stopping the service /Library/…", "Removing with the rights of user #501": the window's words. */
std::string stepDoing (const RemovalStep& step);

/** "stop service /Library/…", "remove as ann": the console's words; `accountName` names the step's
    account. Escaped for one line. */
std::string stepWords (const RemovalStep& step, const std::string& accountName);

/** "Uninstall of A, B is complete." for the given names, or "Uninstall is complete." for none. */
std::string completionText (const std::vector<std::string>& names);

/** What the plan left alone on purpose, in words: "kept FOLDER: it still holds ENTRY (PRODUCT)". */
std::string keptText (const KeptFolder& kept);

/** Why the running bundle was not removed, in words; "" when it was not left out. */
std::string bundleLeftOutText (const RemovalPlan& plan);

/** What the window says when its runner is not there: gone with its bundle, or missing from it. */
inline constexpr const char* uninstallerGoneMessage =
    "The uninstaller has removed itself (an Option-click removes its own files), so nothing more can be removed "
    "from this window. Open another copy of Kavrin-360 Uninstall to remove what is left.";
std::string runnerMissingMessage (const std::string& runnerPath);

/** The warning shown when the uninstall could not be started at all. */
std::string couldNotStartMessage (const std::string& reason);
} // namespace Kavrin
