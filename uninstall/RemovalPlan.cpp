#include "RemovalPlan.h"

#include "InstallStatus.h"
#include "RunnerLocation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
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

bool isInstalled (const StatusMap& installed, const PathList& list)
{
    const auto it = installed.find (list);
    return it != installed.end() && it->second;
}

void addOnce (std::vector<std::string>& paths, const std::string& path)
{
    if (std::find (paths.begin(), paths.end(), path) == paths.end())
        paths.push_back (path);
}

bool isBelow (const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string parentOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}

std::size_t depthOf (const std::string& folder)
{
    return folder == "/" ? 0 : (std::size_t) std::count (folder.begin(), folder.end(), '/');
}

bool lexists (const std::string& path)
{
    struct stat info = {};
    return ::lstat (path.c_str(), &info) == 0;
}

// The physical path of a folder, or "" with errno set.
std::string physicalPath (const std::string& folder)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (folder.c_str(), nullptr), &std::free);
    return resolved != nullptr ? std::string (resolved.get()) : std::string();
}

bool isGoneError (int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// A folder that cannot be resolved may still hang from a link that leads nowhere.
bool linkOnTheWay (const std::string& folder)
{
    for (auto slash = folder.find ('/', 1);; slash = folder.find ('/', slash + 1))
    {
        struct stat info = {};
        if (::lstat (folder.substr (0, slash).c_str(), &info) != 0)
            return false;
        if (S_ISLNK (info.st_mode))
            return true;
        if (slash == std::string::npos)
            return false;
    }
}

// An entry still needed by a shown, installed product whose list is not being removed.
struct HeldEntry
{
    std::string path;
    const char* product;
};

std::vector<HeldEntry> heldEntries (const StatusMap& marks, const StatusMap& installed, const std::string& home)
{
    std::vector<HeldEntry> held;
    std::string path;

    const auto addList = [&] (const PathList& list, const char* product) {
        if (isMarked (marks, list))
            return;
        for (const auto& entry : list)
            if (plannedPathFor (entry, home, path) && lexists (path))
                held.push_back ({ path, product });
    };

    const auto& products = catalogueProducts();
    for (std::size_t i = 0; i < products.size(); ++i)
    {
        // Hidden products are not protected: "All" is the only way to remove them from the window.
        // A product that is going itself needs nothing.
        if (! products[i].shown || ! isInstalled (installed, *products[i].paths) || isMarked (marks, *products[i].paths))
            continue;

        addList (*products[i].paths, products[i].name);
        for (const auto& shared : sharedLists())
            if (std::find (shared.owners.begin(), shared.owners.begin() + shared.numOwners, (int) i)
                != shared.owners.begin() + shared.numOwners)
                addList (*shared.paths, products[i].name);
    }

    return held;
}

RemovalStep folderStep (const std::string& folder)
{
    RemovalStep step;
    step.kind = RemovalStep::Kind::removeInFolder;
    step.target = folder;
    return step;
}

// The Option-click's bundle: exactly one normalised path, guarded, removed by whoever owns its folder.
void planBundle (RemovalPlan& plan, std::vector<RemovalStep>& folders, const RemovalContext& context)
{
    const auto bundle = normaliseBundlePath (context.bundlePath);
    const auto refuse = [&] (BundleRefusal why) {
        plan.bundleLeftOut = bundle;
        plan.bundleRefusal = why;
    };

    if (bundle.find ("/AppTranslocation/") != std::string::npos)
        return refuse (BundleRefusal::translocated);

    if (! isRemovableBundle (bundle, context.home))
        return refuse (BundleRefusal::notABundle);

    const auto folder = resolveFixedLinks (parentOf (bundle));
    const auto path = folder + (folder == "/" ? "" : "/") + bundle.substr (bundle.rfind ('/') + 1);
    struct stat info = {};
    if (::stat (folder.c_str(), &info) != 0)
        return refuse (BundleRefusal::notABundle);

    if (info.st_uid != 0)
    {
        // Its folder's owner can change it anyway: that account's own rights are enough.
        RemovalStep step;
        step.kind = RemovalStep::Kind::removeAsAccount;
        step.account = info.st_uid;
        step.paths = { path };
        plan.steps.push_back (step);
        return;
    }

    if (! onlyAdministratorsMayChange (info))
        return refuse (BundleRefusal::parentWritable);

    auto step = folderStep (folder);
    step.paths = { path };
    folders.push_back (step);
}
} // namespace

bool onlyAdministratorsMayChange (const struct stat& info)
{
#if defined(__APPLE__)
    constexpr gid_t administrators = 80; // admin
#else
    constexpr gid_t administrators = 0;
#endif
    return (info.st_mode & S_IWOTH) == 0 && ((info.st_mode & S_IWGRP) == 0 || info.st_gid == administrators);
}

const FixedLinks& macFixedLinks()
{
    static const FixedLinks links { { "/tmp", "/private/tmp" }, { "/var", "/private/var" }, { "/etc", "/private/etc" } };
    return links;
}

const FixedLinks& systemFixedLinks()
{
#if defined(__APPLE__)
    return macFixedLinks();
#else
    static const FixedLinks none;
    return none;
#endif
}

std::string resolveFixedLinks (const std::string& path, const FixedLinks& links)
{
    for (const auto& [link, target] : links)
        if (path == link || isBelow (path, link))
            return target + path.substr (link.size());
    return path;
}

bool plannedPathFor (const std::string& entry, const std::string& home, std::string& out)
{
    if (! expandEntry (entry, home, out))
        return false;
    if (! isHomeEntry (entry))
        out = resolveFixedLinks (out);
    return true;
}

std::vector<std::string> RemovalPlan::removedPaths() const
{
    std::vector<std::string> paths;
    for (const auto& step : steps)
        for (const auto& p : step.paths)
            addOnce (paths, p);
    return paths;
}

std::vector<std::string> RemovalPlan::receipts() const
{
    std::vector<std::string> result;
    for (const auto& step : steps)
        if (step.kind == RemovalStep::Kind::forgetReceipt)
            result.push_back (step.target);
    return result;
}

uid_t RemovalPlan::removerOf (const std::string& path) const
{
    for (const auto& step : steps)
        if (step.kind == RemovalStep::Kind::removeAsAccount
            && std::find (step.paths.begin(), step.paths.end(), path) != step.paths.end())
            return step.account;
    return 0;
}

bool RemovalCheck::holds (const std::string& path) const
{
    for (const auto* group : { &remaining, &unchecked, &refused })
        if (std::find (group->begin(), group->end(), path) != group->end())
            return true;
    return false;
}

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

std::string normaliseBundlePath (const std::string& bundlePath)
{
    std::string out;
    for (auto c : bundlePath)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

RemovalPlan planRemoval (const StatusMap& marks, const RemovalContext& context)
{
    RemovalPlan plan;

    const auto stop = [&plan] (const char* list) { plan.steps.push_back ({ RemovalStep::Kind::stopService, list, {}, 0 }); };
    if (context.stopTesterDaemon && isMarked (marks, tester))
        stop ("/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist");
    if (isMarked (marks, kps_klp3d))
    {
        stop ("/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist");
        stop ("/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist");
        plan.steps.push_back ({ RemovalStep::Kind::stopProcess, "Kavrin-Settings", {}, 0 });
    }

    std::vector<AccountHome> homes;
    if (! context.home.empty())
        homes.push_back ({ context.home, context.homeOwner });
    for (const auto& other : context.otherHomes)
        if (! other.home.empty())
            homes.push_back (other);

    std::vector<HeldEntry> held;
    if (context.installed != nullptr)
    {
        held = heldEntries (marks, *context.installed, "");
        for (const auto& h : homes)
            for (auto& entry : heldEntries (marks, *context.installed, h.home))
                if (std::none_of (held.begin(), held.end(), [&entry] (const auto& e) { return e.path == entry.path; }))
                    held.push_back (entry);
    }

    const auto bundle = normaliseBundlePath (context.bundlePath);
    bool bundleMarked = false;
    std::vector<RemovalStep> folders;
    std::vector<RemovalStep> own;
    for (const auto& h : homes)
        own.push_back ({ RemovalStep::Kind::removeAsAccount, {}, {}, h.owner });
    std::vector<std::string> receipts;
    std::string path;

    // False when a shown, installed product still needs something inside `path`.
    const auto mayGo = [&plan, &held] (const std::string& p) {
        const auto holding = std::find_if (held.begin(), held.end(), [&p] (const auto& h) { return isBelow (h.path, p); });
        if (holding == held.end())
            return true;
        if (std::none_of (plan.kept.begin(), plan.kept.end(), [&p] (const auto& k) { return k.folder == p; }))
            plan.kept.push_back ({ p, holding->path, holding->product });
        return false;
    };

    for (const auto& [list, marked] : marks)
    {
        if (! marked)
            continue;

        for (const auto& entry : list)
        {
            if (isReceipt (entry))
            {
                receipts.push_back (entry);
                continue;
            }

            // Below a home the account decides what a path leads to, so the account's own rights
            // remove it.
            if (isHomeEntry (entry))
            {
                if (homes.empty())
                    addOnce (plan.homeEntriesLeftOut, entry);
                for (std::size_t i = 0; i < homes.size(); ++i)
                    if (plannedPathFor (entry, homes[i].home, path) && mayGo (path))
                        own[i].paths.push_back (path);
                continue;
            }

            if (! plannedPathFor (entry, {}, path))
                continue;

            // The running bundle is the one entry that comes from outside: compared, guarded and
            // removed in one normalised form.
            if (! bundle.empty() && normaliseBundlePath (path) == bundle)
            {
                bundleMarked = true;
                continue;
            }

            if (! mayGo (path))
                continue;

            // Elsewhere root, folder by folder.
            const auto folder = parentOf (path);
            auto group = std::find_if (folders.begin(), folders.end(), [&folder] (const auto& s) { return s.target == folder; });
            if (group == folders.end())
                group = folders.insert (folders.end(), folderStep (folder));
            group->paths.push_back (path);
        }
    }

    const auto serviceSteps = plan.steps.size();
    if (bundleMarked)
        planBundle (plan, folders, context);

    // Deepest folder first: whatever could remove a folder lies in a shallower one, so every folder
    // is looked at before anything above it goes.
    std::stable_sort (folders.begin(), folders.end(), [] (const auto& a, const auto& b) {
        return depthOf (a.target) > depthOf (b.target);
    });
    plan.steps.insert (plan.steps.begin() + (std::ptrdiff_t) serviceSteps, folders.begin(), folders.end());

    auto at = plan.steps.begin() + (std::ptrdiff_t) (serviceSteps + folders.size());
    for (const auto& step : own)
        if (! step.paths.empty())
            at = plan.steps.insert (at, step) + 1;

    for (const auto& receipt : receipts)
        plan.steps.push_back ({ RemovalStep::Kind::forgetReceipt, receipt, {}, 0 });

    return plan;
}

RemovalCheck checkAfterRemoval (const RemovalPlan& plan)
{
    RemovalCheck check;
    std::vector<std::string> seen;

    for (const auto& step : plan.steps)
    {
        if (step.kind != RemovalStep::Kind::removeInFolder && step.kind != RemovalStep::Kind::removeAsAccount)
            continue;

        // Root's rule: the folder must be where it is written; if it is gone, so is all in it.
        enum class Folder
        {
            asWritten,
            gone,
            link,
            unknown
        } folder = Folder::asWritten;
        if (step.kind == RemovalStep::Kind::removeInFolder)
        {
            const auto physical = physicalPath (step.target);
            if (physical.empty())
                folder = ! isGoneError (errno) ? Folder::unknown : linkOnTheWay (step.target) ? Folder::link
                                                                                              : Folder::gone;
            else if (physical != step.target)
                folder = Folder::link;
        }

        for (const auto& p : step.paths)
        {
            if (std::find (seen.begin(), seen.end(), p) != seen.end())
                continue;
            seen.push_back (p);

            switch (folder)
            {
                case Folder::gone: continue;
                case Folder::link: check.refused.push_back (p); continue;
                case Folder::unknown: check.unchecked.push_back (p); continue;
                case Folder::asWritten: break;
            }

            struct stat info = {};
            if (::lstat (p.c_str(), &info) == 0)
                check.remaining.push_back (p);
            else if (! isGoneError (errno))
                check.unchecked.push_back (p);
        }
    }

    return check;
}
} // namespace Kavrin
