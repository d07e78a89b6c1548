#include "InstallStatus.h"

#include <unistd.h>

namespace Kavrin
{
bool isHomeEntry (const std::string& entry) noexcept
{
    return ! entry.empty() && entry[0] == '~' && (entry.size() == 1 || entry[1] == '/');
}

bool expandEntry (const std::string& entry, const std::string& home, std::string& out)
{
    out.clear();

    if (isReceipt (entry))
        return false;

    if (isHomeEntry (entry))
    {
        // Without a usable home a "~/" entry would turn into a system path.
        if (home.empty())
            return false;

        out += home;
        out.append (entry, 1, std::string::npos);
    }
    else if (! entry.empty() && entry[0] == '/')
    {
        out += entry;
    }
    else
    {
        return false; // root never removes a name relative to wherever it happens to run
    }

    // "link/" would make rm empty the link's target and keep the link.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();

    return true;
}

bool entryExists (const std::string& entry, const std::string& home, std::string& path)
{
    return expandEntry (entry, home, path) && ::access (path.c_str(), F_OK) == 0;
}

int countExistingEntries (const PathList& list, const std::string& home)
{
    // Reused between calls so that the 20-times-a-second refresh allocates nothing.
    thread_local std::string path;
    int count = 0;

    for (const auto& entry : list)
        if (entryExists (entry, home, path))
            ++count;

    return count;
}

void refreshInstallStatus (StatusMap& status)
{
    refreshInstallStatus (status, homeDirectory());
}

void refreshInstallStatus (StatusMap& status, const std::string& home)
{
    for (auto& [list, installed] : status)
        if (! list.empty())
            installed = countExistingEntries (list, home) > 0;
}
} // namespace Kavrin
