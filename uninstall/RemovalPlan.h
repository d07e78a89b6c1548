#pragma once

#include "AdministratorLinks.h"
#include "Catalogue.h"
#include "ProductChoice.h"
#include "DiskSnapshot.h"
#include "PlacementTable.h"
#include "PlatformRules.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Kavrin
{
/** What one uninstall is asked to do, as a value: each front end builds one, the window from its
    ticks at the click, the console program from its arguments, and hands it to the one conductor;
    the plan reads where and for whom from the same value. */
struct RemovalRequest
{
    std::vector<AccountHome> homes = {}; ///< the homes that take part, each removed with its own account's rights
    std::string bundlePath = {}; ///< the running application bundle: goes with a marked `tester` when it qualifies
    bool stopHelperDaemon = false; ///< the helper daemon of `tester` stops before it goes
    std::vector<uid_t> sessions = {}; ///< accounts of people whose own launchd session may run an agent
    /** The window's marks as they stand at the click, keyed by the catalogue's lists (`tester` is
        the Option-click); none when products are named instead. */
    std::optional<StatusMap> marks = {};
    ProductChoice choice = {}; ///< the products named on a command line ("all" included)
    bool removeBundle = false; ///< named products: the uninstaller itself goes too
    std::vector<bool> ticked = {}; ///< the window: the products ticked, in catalogue order, for the retry
    unsigned stepTimeLimit = 0; ///< seconds a step run with another account's rights may take; 0: no limit
    const PlatformRules* rules = nullptr;
    const Catalogue* catalogue = nullptr; ///< the catalogue it works on: the suite's at the front ends
};

/** Where and for whom a plan is made: the request itself. */
using RemovalContext = RemovalRequest;

/** One step of root's shell text, in the order it runs. Each step prints one status line. */
struct RemovalStep
{
    enum class Kind
    {
        stopService, ///< `target`: a launchd property list; `label` its service, in `sessions` for an agent
        stopProcess, ///< `target`: a process name
        removeInFolder, ///< root enters `target` without following links, then removes `paths` in it
        removeAsAccount, ///< `account`'s own rights remove `paths`
        forgetReceipt, ///< `target`: a package receipt
        endProcess ///< `target`: a process name, killed (SIGKILL) in every account, as it cannot be asked to forget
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

    /** removeInFolder below links that only the administrators could have made or could change:
        the folder they lead to, which root enters once it found each link as the plan did, and
        those links in order; "" and none where `target` is entered as written. `caseFrom`, the
        proof and the identity are the real folder's. */
    std::string real = {};
    std::vector<FollowedLink> links = {};

    /** The folder root enters: `real`, or `target`. */
    const std::string& entered() const { return real.empty() ? target : real; }
    /** Where one of `paths` really is: in `real`, or as written. */
    std::string realPathOf (const std::string& path) const;
};

/** macOS's Audio Unit registry, one per login session: it keeps listing the components it has seen
    until it starts again, which launchd does when a host next asks for it. */
inline constexpr const char* audioComponentRegistrar = "AudioComponentRegistrar";

/** A folder of a marked list that is not removed whole, because it still holds an existing entry
    of a product that is shown, installed and not being removed. */
struct KeptFolder
{
    std::string folder, heldEntry, product;
};

/** Why an entry in a folder that others may change was kept: nothing proves it is the suite's. */
enum class Unproven
{
    noPropertyList, ///< a bundle without Contents/Info.plist
    notClosed, ///< the bundle, Contents or Info.plist is a link, or not root's alone
    unreadable, ///< its Info.plist is no property list, or names no identifier
    otherIdentifier, ///< its identifier is not the suite's
    sharedFolder ///< a folder that is no bundle, in a folder other vendors share
};

/** A planned folder entry that is kept, since its folder may be changed by others and the entry
    does not prove to be the suite's. */
struct UnprovenEntry
{
    std::string path;
    Unproven why;
    std::string identifier = {}; ///< the one it names, for otherIdentifier
    std::string real = {}; ///< its real place, behind links an administrator made; "" when as written
    std::vector<FollowedLink> links = {}; ///< those links
};

/** A suite's entry that a run cut short left in root's step folder (root's, 0700, holding only it). */
struct StrandedEntry
{
    std::string folder; ///< where it belongs
    std::string stepFolder; ///< the step folder's name in it
    std::string name; ///< the entry's own name, which it gets back; "" where its folder could not be read
    std::string caseFrom = {}; ///< as a step's, for root's guard on `folder`
    std::string real = {}; ///< as a step's: behind links an administrator made, the folder root enters
    std::vector<FollowedLink> links = {}; ///< those links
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
    std::vector<UnprovenEntry> unproven; ///< kept: in a folder others may change, not proven the suite's
    std::string bundleLeftOut; ///< the running bundle, when it was marked but did not qualify
    BundleRefusal bundleRefusal = BundleRefusal::none;
    const PlatformRules* rules = nullptr; ///< the rules it was made under: its text and check use these

    /** Every path the plan removes, each once, in the order of its steps. */
    std::vector<std::string> removedPaths() const;
    /** The receipts it forgets, in order. */
    std::vector<std::string> receipts() const;
    /** The account whose rights remove `path`, or 0 for root. */
    uid_t removerOf (const std::string& path) const;
    /** Why `path` is kept unproven, or none. */
    const UnprovenEntry* unprovenAt (const std::string& path) const;
    /** Where `path` really is: behind links an administrator made, the place root removes it
        from; otherwise `path` itself. */
    std::string realPathOf (const std::string& path) const;
};

/** Others than root and the administrators may rename what this folder holds (not root's, or
    writable by others without the sticky bit), so a name in it proves nothing. */
bool namesProveNothingIn (const FileFacts& folder, const PlatformRules& rules);

/** The folder is one of the suite's own: a system entry of the catalogue, or below one. */
bool isSuiteFolder (const std::string& folder, const Catalogue& catalogue, const PlatformRules& rules);

/** The entries that earlier runs left in root's step folders, where root removes by identity:
    only root's 0700 ".kavrin-step." folders that hold exactly one entry (or that cannot be read,
    for a plan made by an account, which names the folder alone). */
std::vector<StrandedEntry> strandedEntries (const DiskSnapshot& disk, const PlatformRules& rules);

/** Component by component, as `caseSensitive` answers for each folder a name is looked up in: the
    highest folder above `folder` from which every lookup down to `folder` ignores case, so that the
    names below it may be spelt otherwise on disk; "" when even the last lookup tells case apart. */
std::string ignoresCaseFrom (const std::string& folder, const std::function<bool (const std::string&)>& caseSensitive);

/** The two texts are equal when ASCII capitals count as their small letters; every other byte
    must be equal as it is. */
bool equalIgnoringAsciiCase (const std::string& a, const std::string& b);

/** The kernel's answer for a step's folder names the folder the plan meant: the one root enters
    exactly, or, below the step's `caseFrom`, its names ignoring ASCII case. */
bool isWrittenFolder (const std::string& answer, const RemovalStep& step);

/** The folders that never go, whatever path names them: "/", the top-level system folders, each
    home and every folder above one. */
bool isProtectedFolder (const std::string& path, const std::vector<AccountHome>& homes);

/** The running bundle may be removed only when it is an absolute path ending in ".app", a real
    folder (not a link) that holds the runner at Contents/Resources, and not a protected folder. */
bool isRemovableBundle (const std::string& bundlePath, const std::vector<AccountHome>& homes, const DiskSnapshot& disk);

/** Turns the removal marks into the plan, from what `disk` says and nothing else, phase by phase
    (the order is written once, in planRemoval): the services of the marked lists stop; root
    removes the system paths folder by folder, deepest first; each home's paths go with its own
    account's rights; then the running bundle, planned on its own; receipts come last. A folder that
    still holds what a shown, installed product keeps is kept, its own marked entries going one by
    one; a folder kept so earlier goes with the last entries that held it. The plan is made under
    `rules` and carries them for its text and its check. */
RemovalPlan planRemoval (const Marks& marks, const RemovalContext& context, const Placements& table, const DiskSnapshot& disk,
                         const PlatformRules& rules);

/** The same for the suite's catalogue, from the window's marks: the table is made here. */
RemovalPlan planRemoval (const StatusMap& marks, const RemovalContext& context, const DiskSnapshot& disk, const PlatformRules& rules);
} // namespace Kavrin
