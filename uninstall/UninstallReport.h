#pragma once

#include "Catalogue.h"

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

/** The on-disk entries of the marked lists that still exist, each once, in the order the removal
    command names them; tested with the same existence test as the status refresh. */
std::vector<std::string> remainingMarkedPaths (const StatusMap& marks, const std::string& home);

/** The warning shown when an uninstall left marked files behind. */
std::string incompleteUninstallMessage (const std::vector<std::string>& remaining);

/** The warning shown when the uninstall could not be started at all. */
std::string couldNotStartMessage (const std::string& reason);
} // namespace Kavrin
