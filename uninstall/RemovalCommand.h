#pragma once

#include "RemovalPlan.h"

#include <array>
#include <string>

namespace Kavrin
{
/** Double-quotes `text` for the POSIX shell so that every character is taken literally:
    a backslash goes before each double quote, backslash, dollar sign and backtick. */
std::string quoteForShell (const std::string& text);

/** The escaping of one path for its trip through the here-document, the AppleScript string literal
    and the superuser's shell, each pass working on the result of the one before. */
std::string escapeRemovalPath (const std::string& path);

/** The suite's background services, unloaded when the shared host list goes, and the process that
    is ended with them. */
inline constexpr std::array<const char*, 2> servicePropertyLists {
    "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist",
    "/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist",
};
inline constexpr const char* settingsProcess = "Kavrin-Settings";

/** How the paths of the shell text are written. */
enum class PathQuoting
{
    insideRunnerScript, ///< inside the AppleScript literal of the here-document: \"escaped\"
    plainShell ///< for a shell that runs the text directly: "quoted"
};

/** The shell text that root runs: the services are unloaded when the plan says so, root removes the
    system paths, the home owner's own rights remove the home paths (through sudo, which root runs
    without a password), then every receipt is forgotten. "--" comes before the paths. */
std::string removalShellText (const RemovalPlan& plan, PathQuoting quoting);

/** The one command line that hands the privileged runner a `do shell script ... with administrator
    privileges` statement with the plan's shell text. The runner's error output joins its standard
    output, so that the caller reads its answer. */
std::string buildRemovalCommand (const std::string& quotedRunnerPath, const RemovalPlan& plan);
} // namespace Kavrin
