#include "RemovalPlan.h"

#include "InstallStatus.h"
#include "RunnerLocation.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Kavrin
{
namespace
{
bool endsWith (const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
}

bool isMarked (const StatusMap& marks, const PathList& list)
{
    const auto it = marks.find (list);
    return it != marks.end() && it->second;
}

void addOnce (std::vector<std::string>& paths, const std::string& path)
{
    if (std::find (paths.begin(), paths.end(), path) == paths.end())
        paths.push_back (path);
}
} // namespace

bool isProtectedFolder (const std::string& path, const std::string& home)
{
    for (const char* place : { "/", "/Applications", "/Library", "/System", "/Users", "/Volumes" })
        if (path == place)
            return true;

    // The home itself, or any folder that holds it.
    return ! home.empty() && (home == path || home.rfind (path + "/", 0) == 0);
}

bool isRemovableBundle (const std::string& bundlePath, const std::string& home)
{
    if (bundlePath.empty() || bundlePath[0] != '/' || ! endsWith (bundlePath, ".app")
        || isProtectedFolder (bundlePath, home))
        return false;

    struct stat info = {};
    if (::lstat (bundlePath.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    struct stat runner = {};
    return ::stat (runnerPathFor (bundlePath).c_str(), &runner) == 0 && S_ISREG (runner.st_mode);
}

RemovalPlan planRemoval (const StatusMap& marks, const RemovalContext& context)
{
    RemovalPlan plan;
    plan.homeOwner = context.homeOwner;
    plan.stopServices = isMarked (marks, kps_klp3d);

    std::string path;

    for (const auto& [list, marked] : marks)
    {
        if (! marked)
            continue;

        for (const auto& entry : list)
        {
            if (isReceipt (entry))
            {
                plan.receipts.push_back (entry);
                continue;
            }

            if (! expandEntry (entry, context.home, path))
            {
                if (isHomeEntry (entry))
                    ++plan.homeEntriesLeftOut;
                continue;
            }

            if (path == context.bundlePath && ! isRemovableBundle (path, context.home))
            {
                plan.bundleLeftOut = path;
                continue;
            }

            // Below the home the account decides what a path leads to, so the account's own
            // rights remove it.
            (isHomeEntry (entry) ? plan.homePaths : plan.systemPaths).push_back (path);
        }
    }

    return plan;
}

RemovalCheck checkAfterRemoval (const RemovalPlan& plan)
{
    std::vector<std::string> paths;
    for (const auto* group : { &plan.systemPaths, &plan.homePaths })
        for (const auto& p : *group)
            addOnce (paths, p);

    RemovalCheck check;

    for (const auto& p : paths)
    {
        if (::access (p.c_str(), F_OK) == 0)
            check.remaining.push_back (p);
        else if (errno != ENOENT && errno != ENOTDIR)
            check.unchecked.push_back (p);
    }

    return check;
}
} // namespace Kavrin
