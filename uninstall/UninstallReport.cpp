#include "UninstallReport.h"

#include "InstallStatus.h"

#include <algorithm>

namespace Kavrin
{
bool proToolsRunning (const std::string& queryOutput)
{
    return queryOutput == "true\n";
}

std::string completionText (const std::vector<std::string>& names)
{
    std::string list;

    for (const auto& name : names)
        list += (list.empty() ? " of " : ", ") + name;

    return "Uninstall" + list + " is complete.";
}

std::vector<std::string> remainingMarkedPaths (const StatusMap& marks, const std::string& home)
{
    std::vector<std::string> remaining;
    std::string path;

    for (const auto& [list, marked] : marks)
    {
        if (! marked)
            continue;

        for (const auto& entry : list)
            if (entryExists (entry, home, path)
                && std::find (remaining.begin(), remaining.end(), path) == remaining.end())
                remaining.push_back (path);
    }

    return remaining;
}

std::string incompleteUninstallMessage (const std::vector<std::string>& remaining)
{
    constexpr std::size_t shown = 3;
    const auto count = remaining.size();

    std::string text = "The uninstall did not complete: ";
    text += std::to_string (count) + (count == 1 ? " item is" : " items are") + " still on disk.\n";

    for (std::size_t i = 0; i < std::min (count, shown); ++i)
        text += "\n" + remaining[i];

    if (count > shown)
        text += "\n(and " + std::to_string (count - shown) + " more)";

    text += "\n\nIf the administrator authentication was cancelled or failed, please run the "
            "uninstall again.";
    return text;
}

std::string couldNotStartMessage (const std::string& reason)
{
    return "The uninstall could not be started: " + reason
           + "\n\nNothing was removed. Please close some other programs and try again.";
}
} // namespace Kavrin
