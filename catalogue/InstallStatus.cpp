#include "InstallStatus.h"

#include <algorithm>
#include <sys/stat.h>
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

bool heldForOthers (const std::string& folder, const std::vector<std::size_t>& owners, const std::string& home)
{
    struct stat info = {};
    if (::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    std::string path;
    const auto forOthers = [&owners] (const PathList& list) {
        for (const auto owner : ownersOf (list))
            if (std::find (owners.begin(), owners.end(), owner) == owners.end())
                return true;
        return false;
    };
    const auto holds = [&] (const PathList& list) {
        for (const auto& entry : list)
            if (expandEntry (entry, home, path) && path.size() > folder.size() + 1 && path.compare (0, folder.size(), folder) == 0
                && path[folder.size()] == '/' && ::access (path.c_str(), F_OK) == 0)
                return true;
        return false;
    };

    for (const auto& product : catalogueProducts())
        if (forOthers (*product.paths) && holds (*product.paths))
            return true;
    for (const auto& shared : sharedLists())
        if (forOthers (*shared.paths) && holds (*shared.paths))
            return true;
    return false;
}

bool countsAsInstalled (const PathList& list, const std::string& home)
{
    const auto owners = ownersOf (list);
    std::string path;
    bool any = false, counts = false;

    // Every entry is tested, as before; a folder is asked what it holds only until one counts.
    for (const auto& entry : list)
    {
        if (! entryExists (entry, home, path))
            continue;
        any = true;
        counts = counts || owners.empty() || ! heldForOthers (path, owners, home);
    }
    return any && counts;
}

void refreshInstallStatus (StatusMap& status)
{
    refreshInstallStatus (status, homeDirectory());
}

void refreshInstallStatus (StatusMap& status, const std::string& home)
{
    for (auto& [list, installed] : status)
        if (! list.empty())
            installed = countsAsInstalled (list, home);
}
} // namespace Kavrin
