#pragma once

#include "Catalogue.h"
#include "PlatformRules.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Kavrin
{
/** A home folder that takes part, and the account whose rights remove what is in it. */
struct AccountHome
{
    std::string home;
    uid_t owner = 0;
};

/** Who and where an uninstall is for. */
struct RemovalContext
{
    std::string home; ///< the user's home, or "" when none qualifies (see homeDirectory)
    uid_t homeOwner = 0; ///< whose rights remove the entries below the home
    std::string bundlePath; ///< the running application bundle; removed only when it qualifies
    const StatusMap* installed = nullptr; ///< what is installed now; decides which folders are still held
    std::vector<AccountHome> otherHomes = {}; ///< more homes that take part, each with its own account
    bool stopTesterDaemon = false; ///< unload the launch daemon of `tester` too before it goes
    std::vector<uid_t> sessions = {}; ///< accounts of people whose own launchd session may run an agent
};

/** `path` with a leading fixed link replaced by its target. */
std::string resolveFixedLinks (const std::string& path, const FixedLinks& links);

/** The path an entry stands for in the removal: the one expansion, then, outside the home, the
    fixed links resolved. False where the entry has no path (see expandEntry). */
bool plannedPathFor (const std::string& entry, const std::string& home, std::string& out, const PlatformRules& rules);

/** One step of root's shell text, in the order it runs. Each step prints one status line. */
struct RemovalStep
{
    enum class Kind
    {
        stopService, ///< `target`: a launchd property list; `label` its service, in `sessions` for an agent
        stopProcess, ///< `target`: a process name
        removeInFolder, ///< root enters `target` without following links, then removes `paths` in it
        removeAsAccount, ///< `account`'s own rights remove `paths`
        forgetReceipt ///< `target`: a package receipt
    };

    Kind kind = Kind::removeInFolder;
    std::string target;
    std::vector<std::string> paths; ///< full paths; for removeInFolder each lies directly in `target`
    uid_t account = 0;
    std::string label = {}; ///< stopService: launchd's label
    bool agent = false; ///< stopService: an agent, run in each person's own session
    std::vector<uid_t> sessions = {}; ///< stopService of an agent: the accounts whose session may run it

    /** removeInFolder: the folder below which each name of `target` is looked up in a folder that
        ignores case (a Mac's default volume: "/"), so that root accepts the kernel's spelling of
        those names when it equals them ignoring ASCII case, and what lies above it only exactly;
        "" when all of `target` must be as written. */
    std::string caseFrom = {};

    /** removeInFolder in a folder that others than root and the administrators may change, where a
        name proves nothing: the one path goes only if it is still the file the plan found,
        `identity` ("DEVICE INODE"), or "" when none was there. */
    bool byIdentity = false;
    std::string identity = {};
};

/** A folder of a marked list that is not removed whole, because it still holds an existing entry
    of a product that is shown, installed and not being removed. */
struct KeptFolder
{
    std::string folder, heldEntry, product;
};

/** Why the running bundle was left out of an Option-click removal. */
enum class BundleRefusal
{
    none,
    notABundle, ///< not a real ".app" folder holding the runner, or a protected folder
    translocated, ///< macOS runs it from a read-only copy (App Translocation)
    parentWritable ///< its folder belongs to root but others than the administrators may change it
};

/** Exactly what one uninstall does, with every path already expanded. */
struct RemovalPlan
{
    std::vector<RemovalStep> steps;
    std::vector<std::string> homeEntriesLeftOut; ///< "~/" entries of marked lists, for want of a home
    std::vector<KeptFolder> kept;
    std::string bundleLeftOut; ///< the running bundle, when it was marked but did not qualify
    BundleRefusal bundleRefusal = BundleRefusal::none;
    const PlatformRules* rules = nullptr; ///< the rules it was made under: its text and check use these

    /** Every path the plan removes, each once, in the order of its steps. */
    std::vector<std::string> removedPaths() const;
    /** The receipts it forgets, in order. */
    std::vector<std::string> receipts() const;
    /** The account whose rights remove `path`, or 0 for root. */
    uid_t removerOf (const std::string& path) const;
};

/** Nobody but root and the administrators (who may become root anyway) can change it: not
    writable by others, nor by a group other than the administrators' (macOS's admin, which owns
    /Applications and /Library/Logs with group write; root's group elsewhere). */
bool onlyAdministratorsMayChange (const struct stat& info, const PlatformRules& rules);

/** Component by component, as the rules' oracle answers for each folder a name is looked up in:
    the highest folder above `folder` from which every lookup down to `folder` ignores case, so that
    the names below it may be spelt otherwise on disk; "" when even the last lookup tells case apart.
    A folder that cannot be asked counts as case-sensitive, the strict side. */
std::string ignoresCaseFrom (const std::string& folder, const PlatformRules& rules);

/** The two texts are equal when ASCII capitals count as their small letters; every other byte
    must be equal as it is. */
bool equalIgnoringAsciiCase (const std::string& a, const std::string& b);

/** The kernel's answer for a step's folder names the folder the plan meant: `target` exactly, or,
    below the step's `caseFrom`, its names ignoring ASCII case. */
bool isWrittenFolder (const std::string& answer, const RemovalStep& step);

/** The folders that never go, whatever path names them: "/", the top-level system folders, the
    home and every folder above it. */
bool isProtectedFolder (const std::string& path, const std::string& home);

/** The running bundle may be removed only when it is an absolute path ending in ".app", a real
    folder (not a link) that holds the runner at Contents/Resources, and not a protected folder. */
bool isRemovableBundle (const std::string& bundlePath, const std::string& home);

/** A bundle path as given, with repeated and trailing slashes dropped: the one form that is both
    guarded and removed. */
std::string normaliseBundlePath (const std::string& bundlePath);

/** Turns the removal marks into the plan, phase by phase (the order is written once, in
    planRemoval): the services of the marked lists stop; root removes the system paths folder by
    folder, deepest first; each home's paths go with its own account's rights; then the running
    bundle, planned on its own; receipts come last. A folder that still holds what a shown,
    installed product keeps (see `context.installed`) is kept, its own marked entries going one by
    one. The plan is made under `rules` and carries them for its text and its check. */
RemovalPlan planRemoval (const StatusMap& marks, const RemovalContext& context, const PlatformRules& rules);

} // namespace Kavrin
