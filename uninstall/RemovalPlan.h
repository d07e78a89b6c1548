#pragma once

#include "Catalogue.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace Kavrin
{
/** Who and where an uninstall is for. */
struct RemovalContext
{
    std::string home; ///< the user's home, or "" when none qualifies (see homeDirectory)
    uid_t homeOwner = 0; ///< whose rights remove the entries below the home
    std::string bundlePath; ///< the running application bundle; removed only when it qualifies
};

/** Exactly what one uninstall does, with every path already expanded. Paths keep the order of the
    marked lists (map order, then list order), repeats included. */
struct RemovalPlan
{
    bool stopServices = false; ///< the shared host list is marked
    std::vector<std::string> systemPaths; ///< removed by root
    std::vector<std::string> homePaths; ///< removed with the home owner's rights
    std::vector<std::string> receipts; ///< forgotten after every removal
    uid_t homeOwner = 0;
    int homeEntriesLeftOut = 0; ///< "~/" entries of marked lists left alone for want of a home
    std::string bundleLeftOut; ///< the running bundle, when it was marked but did not qualify
};

/** The folders that never go, whatever path names them: "/", the top-level system folders, the
    home and every folder above it. */
bool isProtectedFolder (const std::string& path, const std::string& home);

/** The running bundle may be removed only when it is an absolute path ending in ".app", a real
    folder (not a link) that holds the runner at Contents/Resources, and not a protected folder. */
bool isRemovableBundle (const std::string& bundlePath, const std::string& home);

/** Turns the removal marks into the plan: every entry of every marked list goes through the one
    expansion, "~/" entries to the home owner, the rest to root, receipts last. */
RemovalPlan planRemoval (const StatusMap& marks, const RemovalContext& context);

/** What the check afterwards found. */
struct RemovalCheck
{
    std::vector<std::string> remaining; ///< still on disk
    std::vector<std::string> unchecked; ///< existence could not be decided (say, a folder that
        ///< cannot be searched): never counted as gone
};

/** Tests every path of the plan again, each once, in the plan's order. */
RemovalCheck checkAfterRemoval (const RemovalPlan& plan);
} // namespace Kavrin
