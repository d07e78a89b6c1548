#include "RemovalPlan.h"

#include "InstallStatus.h"
#include "PathText.h"
#include "RunnerLocation.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace Kavrin
{
namespace
{
bool isMarked (const Marks& marks, ListId list)
{
    return (std::size_t) list < marks.size() && marks[(std::size_t) list];
}

void addOnce (std::vector<std::string>& paths, const std::string& path)
{
    if (std::find (paths.begin(), paths.end(), path) == paths.end())
        paths.push_back (path);
}

std::size_t depthOf (const std::string& folder)
{
    return folder == "/" ? 0 : (std::size_t) std::count (folder.begin(), folder.end(), '/');
}

// An entry still needed by a shown, installed product whose list is not being removed.
struct HeldEntry
{
    std::string path;
    const char* product;
};

// What shown, installed products still hold, the system's first, then each home's, each path once:
// the first that lies in a folder names why it is kept.
std::vector<HeldEntry> heldEntries (const Marks& marks, const Placements& table)
{
    const auto& catalogue = table.catalogue();
    const auto shared = catalogue.sharedLists();
    std::vector<HeldEntry> held;
    for (int place = Placement::inTheSystem; place < (int) table.homes().size(); ++place)
        for (std::size_t i = 0; i < catalogue.products.size(); ++i)
        {
            const auto& product = catalogue.products[i];
            // Hidden products are not protected: "All" is the only way to remove them from the
            // window. A product that is going itself needs nothing.
            if (! product.shown || ! table.installed (product.list) || isMarked (marks, product.list))
                continue;
            const auto addList = [&] (ListId list) {
                if (isMarked (marks, list))
                    return;
                for (const auto& row : table.rows())
                    if (row.list == list && row.home == place && row.present
                        && std::none_of (held.begin(), held.end(), [&row] (const auto& h) { return h.path == row.planned; }))
                        held.push_back ({ row.planned, product.name });
            };
            addList (product.list);
            for (const auto* list : shared)
                if (belongsTo (*list, i))
                    addList (list->id);
        }
    return held;
}

RemovalStep folderStep (const std::string& folder, std::vector<std::string> paths = {})
{
    return { RemovalStep::Kind::removeInFolder, folder, std::move (paths), 0 };
}

void placeInFolder (std::vector<RemovalStep>& folders, const std::string& path)
{
    const auto folder = parentOf (path);
    auto group = std::find_if (folders.begin(), folders.end(), [&folder] (const auto& s) { return s.target == folder; });
    if (group == folders.end())
        group = folders.insert (folders.end(), folderStep (folder));
    // Two lists may name one path: one removal of it, not two chances for whoever renames it.
    addOnce (group->paths, path);
}

// The folders of unmarked lists that no longer count as installed, kept only for other products'
// entries in them, every one of which goes now.
std::vector<const Placement*> foldersWhoseKeepersGo (const Marks& marks, const Placements& table)
{
    std::vector<const Placement*> folders;
    const auto& catalogue = table.catalogue();
    for (const auto& list : catalogue.lists)
    {
        if (list.owners.empty() || isMarked (marks, list.id) || table.installed (list.id))
            continue;
        for (int place = Placement::inTheSystem; place < (int) table.homes().size(); ++place)
            for (const auto& row : table.rows())
            {
                if (row.list != list.id || row.home != place || ! table.heldForOthers (row))
                    continue;
                // Every entry of another product's lists in it must be going now.
                const bool allGo = std::none_of (table.rows().begin(), table.rows().end(), [&] (const Placement& inner) {
                    return (inner.home == Placement::inTheSystem || inner.home == place) && ! inner.isReceipt()
                           && ! isMarked (marks, inner.list) && hasOwnerOutside (catalogue.list (inner.list), list.owners)
                           && isBelow (inner.written, row.written) && inner.writtenPresent;
                });
                if (allGo)
                    folders.push_back (&row);
            }
    }
    return folders;
}

// The first entry a shown, installed product needs inside `folder`, or none.
const HeldEntry* heldInside (const std::vector<HeldEntry>& held, const std::string& folder)
{
    const auto holding = std::find_if (held.begin(), held.end(), [&folder] (const auto& h) { return isBelow (h.path, folder); });
    return holding == held.end() ? nullptr : &*holding;
}

void keepFolder (std::vector<KeptFolder>& kept, KeptFolder folder)
{
    if (std::none_of (kept.begin(), kept.end(), [&folder] (const auto& k) { return k.folder == folder.folder; }))
        kept.push_back (std::move (folder));
}

// Where every marked entry goes: a folder of root's, a home, the receipts, or nowhere (kept, left
// out for want of a home, or the running bundle, which is planned on its own).
struct Placed
{
    std::vector<RemovalStep> folders; ///< one per parent folder, in the order first met
    std::vector<RemovalStep> homes; ///< one per home that takes part, in the homes' order
    std::vector<std::string> receipts;
    std::vector<std::string> homeEntriesLeftOut;
    std::vector<KeptFolder> kept;
    bool bundleMarked = false;
};

Placed placeMarkedEntries (const Marks& marks, const RemovalContext& context, const Placements& table)
{
    const auto held = heldEntries (marks, table);
    const auto& catalogue = table.catalogue();
    Placed placed;
    // The running bundle comes from outside the catalogue: with `tester`, planned on its own.
    placed.bundleMarked = ! normaliseBundlePath (context.bundlePath).empty() && isMarked (marks, ListId::tester);
    for (const auto& h : table.homes())
        placed.homes.push_back ({ RemovalStep::Kind::removeAsAccount, {}, {}, h.owner });

    // A path that still holds what a shown, installed product needs stays, and is named as kept.
    const auto keep = [&placed] (const std::string& p, const HeldEntry& holding) {
        keepFolder (placed.kept, { p, holding.path, holding.product });
    };
    // Below a home the account decides what a path leads to, so the account's own rights remove it.
    const auto place = [&] (const Placement& row) {
        if (const auto* holding = heldInside (held, row.planned))
            keep (row.planned, *holding);
        else if (row.home == Placement::inTheSystem)
            placeInFolder (placed.folders, row.planned);
        else
            addOnce (placed.homes[(std::size_t) row.home].paths, row.planned);
    };

    // The lists in the order of their contents, as the window's marks are kept.
    for (const auto id : catalogue.inContentOrder())
    {
        if (! isMarked (marks, id))
            continue;
        if (table.homes().empty())
            for (const auto& entry : catalogue.list (id).entries)
                if (isHomeEntry (entry))
                    addOnce (placed.homeEntriesLeftOut, entry);
        for (const auto& row : table.rows())
        {
            if (row.list != id)
                continue;
            if (row.isReceipt())
                placed.receipts.push_back (row.entry);
            else
                place (row);
        }
    }

    // A folder kept earlier for another product's entries goes with the last of them, whole, as
    // the removal that kept it would have taken it.
    for (const auto* row : foldersWhoseKeepersGo (marks, table))
        place (*row);

    return placed;
}

// The phases, each a function of what it needs; planRemoval puts them in order.

std::vector<RemovalStep> servicePhase (const Marks& marks, const RemovalContext& context, const Catalogue& catalogue)
{
    std::vector<RemovalStep> steps;
    for (const auto& stop : catalogue.serviceStops)
    {
        if (! isMarked (marks, stop.list) || (stop.onlyWhenAsked && ! context.stopHelperDaemon))
            continue;
        for (const auto& service : stop.services)
        {
            RemovalStep step { RemovalStep::Kind::stopService, service.plist, {}, 0 };
            step.label = service.label;
            step.agent = service.agent;
            if (service.agent)
                step.sessions = context.sessions;
            steps.push_back (step);
        }
        if (stop.process != nullptr)
            steps.push_back ({ RemovalStep::Kind::stopProcess, stop.process, {}, 0 });
    }
    return steps;
}

// A folder an installer made in another case than the catalogue writes is the same folder on a
// volume that ignores case: root may accept the system's spelling of it there.
RemovalStep withVolumeRule (RemovalStep step, const DiskSnapshot& disk)
{
    step.caseFrom = ignoresCaseFrom (step.entered(), [&disk] (const std::string& folder) { return disk.tellsCaseApart (folder); });
    return step;
}

// A link above the folder is followed only where nobody but an administrator could have made it or
// could change where it leads (wayThroughLinks); otherwise the step stays as written and root
// refuses it, naming the link.
RemovalStep throughAdministratorsLinks (RemovalStep step, const DiskSnapshot& disk, const PlatformRules& rules)
{
    const auto way = wayThroughLinks (
        step.target, [&disk] (const std::string& p) -> const FileFacts& { return disk.at (p); }, disk.administrators, rules);
    if (way.followable())
    {
        step.real = way.real;
        step.links = way.links;
        for (auto& link : step.links)
            link.caseFrom = ignoresCaseFrom (parentOf (link.path), [&disk] (const std::string& folder) { return disk.tellsCaseApart (folder); });
    }
    return step;
}

// Where others than root and the administrators may rename what a folder holds: its owner and mode
// say so, or it lies on a volume whose ownership is ignored or that an account mounted, whatever
// they read.
bool othersMayRenameIn (const std::string& folder, const DiskSnapshot& disk, const PlatformRules& rules)
{
    const auto& facts = disk.at (folder);
    return (facts.reachable && othersMayChangeVolume (facts.volume, disk.administrators)) || namesProveNothingIn (facts, rules);
}

// A folder entry in a folder others may change goes only when it proves to be the suite's: a bundle
// whose Info.plist, read through that very folder, names the suite; or any entry of a folder that is
// itself the suite's, beside which no other vendor's folder stands. A file needs no proof: whoever
// may rename it there may delete it anyway.
std::optional<UnprovenEntry> unprovenIn (const RemovalStep& step, const std::string& path, const DiskSnapshot& disk, const Catalogue& catalogue,
                                         const PlatformRules& rules)
{
    const auto& entry = disk.at (path);
    // Behind a link, the folder is no longer the suite's own place: what is in it proves itself.
    if (! entry.present || entry.link || ! entry.folder || (step.links.empty() && isSuiteFolder (step.target, catalogue, rules)))
        return std::nullopt;
    if (! isBundleName (path))
        return UnprovenEntry { path, Unproven::sharedFolder };
    switch (entry.proof)
    {
        case BundleProof::identified:
            if (entry.identifier.rfind (suiteIdentifierPrefix, 0) == 0)
                return std::nullopt;
            return UnprovenEntry { path, Unproven::otherIdentifier, entry.identifier };
        case BundleProof::noPropertyList: return UnprovenEntry { path, Unproven::noPropertyList };
        case BundleProof::unreadable: return UnprovenEntry { path, Unproven::unreadable };
        case BundleProof::notClosed:
        case BundleProof::notRead: break;
    }
    return UnprovenEntry { path, Unproven::notClosed };
}

// Where others than root and the administrators may rename what a folder holds, a name proves
// nothing: each entry becomes a step of its own that removes it only while it is still the file
// found now, and a folder entry only once it proved to be the suite's. Root's folders that only the
// administrators may change, or that have the sticky bit, keep their entries' names.
std::vector<RemovalStep> byIdentityWhereNamesProveNothing (RemovalStep step, const DiskSnapshot& disk, const Catalogue& catalogue, const PlatformRules& rules,
                                                           std::vector<UnprovenEntry>& unproven)
{
    if (! othersMayRenameIn (step.entered(), disk, rules))
        return { std::move (step) };

    std::vector<RemovalStep> steps;
    for (const auto& path : step.paths)
    {
        if (auto kept = unprovenIn (step, path, disk, catalogue, rules))
        {
            kept->real = step.real.empty() ? std::string() : step.realPathOf (path);
            kept->links = step.links;
            unproven.push_back (std::move (*kept));
            continue;
        }
        auto one = step;
        one.paths = { path };
        one.byIdentity = true;
        if (const auto& entry = disk.at (path); entry.present)
            one.identity = std::to_string (entry.device) + " " + std::to_string (entry.inode);
        steps.push_back (std::move (one));
    }
    return steps;
}

std::vector<RemovalStep> folderPhase (std::vector<RemovalStep> folders, const DiskSnapshot& disk, const Catalogue& catalogue, const PlatformRules& rules,
                                      std::vector<UnprovenEntry>& unproven)
{
    std::stable_sort (folders.begin(), folders.end(), [] (const auto& a, const auto& b) {
        return depthOf (a.target) > depthOf (b.target);
    });
    std::vector<RemovalStep> steps;
    for (auto& step : folders)
        for (auto& one : byIdentityWhereNamesProveNothing (withVolumeRule (throughAdministratorsLinks (std::move (step), disk, rules), disk), disk,
                                                           catalogue, rules, unproven))
            steps.push_back (std::move (one));
    return steps;
}

std::vector<RemovalStep> homePhase (const std::vector<RemovalStep>& homes)
{
    std::vector<RemovalStep> steps;
    std::copy_if (homes.begin(), homes.end(), std::back_inserter (steps), [] (const auto& s) { return ! s.paths.empty(); });
    return steps;
}

// The Option-click's bundle: exactly one normalised path, guarded, removed by whoever owns its
// folder. A refusal is said in the plan instead.
std::vector<RemovalStep> bundlePhase (bool marked, const RemovalContext& context, const DiskSnapshot& disk, const PlatformRules& rules,
                                      RemovalPlan& plan)
{
    if (! marked)
        return {};

    const auto bundle = normaliseBundlePath (context.bundlePath);
    const auto refuse = [&] (BundleRefusal why) {
        plan.bundleLeftOut = bundle;
        plan.bundleRefusal = why;
        return std::vector<RemovalStep>();
    };

    if (bundle.find ("/AppTranslocation/") != std::string::npos)
        return refuse (BundleRefusal::translocated);

    if (! isRemovableBundle (bundle, context.homes, disk))
        return refuse (BundleRefusal::notABundle);

    const auto path = plannedBundlePath (bundle, rules);
    const auto folder = parentOf (path);
    const auto& info = disk.at (folder);
    if (! info.reachable)
        return refuse (BundleRefusal::notABundle);

    // Its folder's owner can change it anyway: that account's own rights are enough.
    if (info.owner != 0)
        return { { RemovalStep::Kind::removeAsAccount, {}, { path }, info.owner } };

    if (! onlyAdministratorsMayChange (info.mode, info.group, rules))
        return refuse (BundleRefusal::parentWritable);

    return { withVolumeRule (folderStep (folder, { path }), disk) };
}

std::vector<RemovalStep> receiptPhase (const std::vector<std::string>& receipts)
{
    std::vector<RemovalStep> steps;
    for (const auto& receipt : receipts)
        steps.push_back ({ RemovalStep::Kind::forgetReceipt, receipt, {}, 0 });
    return steps;
}

// Hosts list an Audio Unit that is gone until the registry that saw it starts again: once a
// component that is there goes, each account's registrar is ended. Nothing else of a host's is
// touched: its caches and scan lists hold every vendor's entries.
std::vector<RemovalStep> registrarPhase (const std::vector<RemovalStep>& steps, const DiskSnapshot& disk)
{
    const auto removesComponent = std::any_of (steps.begin(), steps.end(), [&disk] (const RemovalStep& step) {
        if (step.kind != RemovalStep::Kind::removeInFolder && step.kind != RemovalStep::Kind::removeAsAccount)
            return false;
        // A step by identity that found nothing there removes nothing.
        if (step.byIdentity && step.identity.empty())
            return false;
        return std::any_of (step.paths.begin(), step.paths.end(), [&disk] (const auto& p) { return endsWith (p, ".component") && disk.at (p).present; });
    });
    if (! removesComponent)
        return {};
    return { { RemovalStep::Kind::endProcess, audioComponentRegistrar, {}, 0 } };
}

void append (std::vector<RemovalStep>& steps, std::vector<RemovalStep> phase)
{
    steps.insert (steps.end(), std::make_move_iterator (phase.begin()), std::make_move_iterator (phase.end()));
}
} // namespace

const UnprovenEntry* RemovalPlan::unprovenAt (const std::string& path) const
{
    const auto it = std::find_if (unproven.begin(), unproven.end(), [&path] (const auto& u) { return u.path == path; });
    return it == unproven.end() ? nullptr : &*it;
}

std::string RemovalPlan::realPathOf (const std::string& path) const
{
    for (const auto& step : steps)
        if (! step.real.empty() && std::find (step.paths.begin(), step.paths.end(), path) != step.paths.end())
            return step.realPathOf (path);
    if (const auto* unprovenEntry = unprovenAt (path); unprovenEntry != nullptr && ! unprovenEntry->real.empty())
        return unprovenEntry->real;
    return path;
}

bool namesProveNothingIn (const FileFacts& folder, const PlatformRules& rules)
{
    return folder.reachable
           && ! (folder.owner == 0 && (onlyAdministratorsMayChange (folder.mode, folder.group, rules) || (folder.mode & S_ISVTX) != 0));
}

bool isSuiteFolder (const std::string& folder, const Catalogue& catalogue, const PlatformRules& rules)
{
    std::string path;
    for (const auto& list : catalogue.lists)
        for (const auto& entry : list.entries)
        {
            if (isHomeEntry (entry) || isReceipt (entry) || ! plannedPathFor (entry, {}, path, rules))
                continue;
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            if (folder == path || isBelow (folder, path))
                return true;
        }
    return false;
}

std::vector<StrandedEntry> strandedEntries (const DiskSnapshot& disk, const PlatformRules& rules)
{
    std::vector<StrandedEntry> stranded;
    for (const auto& [folder, steps] : disk.stepFolders)
    {
        // Behind an administrator's links, root goes back through them as the step did.
        const auto way = throughAdministratorsLinks ({ RemovalStep::Kind::removeInFolder, folder, {}, 0 }, disk, rules);
        if (! othersMayRenameIn (way.entered(), disk, rules))
            continue;
        for (const auto& step : steps)
            // An account's plan cannot look inside root's 0700 folder: it names the folder alone.
            if (step.owner == 0 && S_ISDIR (step.mode) && (step.mode & 07777) == 0700 && (! step.readable || step.entries.size() == 1))
            {
                stranded.push_back ({ folder, step.name, step.readable ? step.entries.front() : std::string(),
                                      ignoresCaseFrom (way.entered(), [&disk] (const std::string& f) { return disk.tellsCaseApart (f); }), way.real,
                                      way.links });
            }
    }
    return stranded;
}

std::string ignoresCaseFrom (const std::string& folder, const std::function<bool (const std::string&)>& caseSensitive)
{
    if (folder.empty() || folder[0] != '/' || folder == "/")
        return {};
    // Each name is looked up in the folder above it: walk up while those folders ignore case.
    std::string from;
    for (auto above = parentOf (folder);; above = parentOf (above))
    {
        if (caseSensitive (above))
            break;
        from = above;
        if (above == "/")
            break;
    }
    return from;
}

bool equalIgnoringAsciiCase (const std::string& a, const std::string& b)
{
    const auto small = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return small (x) == small (y); });
}

bool isWrittenFolder (const std::string& answer, const RemovalStep& step)
{
    const auto& folder = step.entered();
    if (answer == folder)
        return true;
    if (step.caseFrom.empty())
        return false;
    // Up to caseFrom the answer must be the written path itself; below it names may differ in case
    // only (folding keeps every "/" where it is, so the comparison stays component by component).
    const auto exact = step.caseFrom == "/" ? std::size_t (0) : step.caseFrom.size();
    return answer.size() == folder.size() && answer.compare (0, exact, folder, 0, exact) == 0
           && equalIgnoringAsciiCase (answer.substr (exact), folder.substr (exact));
}

std::string RemovalStep::realPathOf (const std::string& path) const
{
    if (real.empty() || ! isBelow (path, target))
        return path;
    return (real == "/" ? "" : real) + path.substr (target == "/" ? 0 : target.size());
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

bool isProtectedFolder (const std::string& path, const std::vector<AccountHome>& homes)
{
    for (const char* place : { "/", "/Applications", "/Library", "/System", "/Users", "/Volumes" })
        if (path == place)
            return true;

    // A home itself, or any folder that holds one.
    return std::any_of (homes.begin(), homes.end(), [&path] (const auto& h) {
        return ! h.home.empty() && (h.home == path || isBelow (h.home, path));
    });
}

bool isRemovableBundle (const std::string& bundlePath, const std::vector<AccountHome>& homes, const DiskSnapshot& disk)
{
    if (bundlePath.empty() || bundlePath[0] != '/' || ! endsWith (bundlePath, ".app") || isProtectedFolder (bundlePath, homes))
        return false;

    const auto& bundle = disk.at (bundlePath);
    return bundle.present && ! bundle.link && bundle.folder && disk.at (runnerPathFor (bundlePath)).regularFile;
}

RemovalPlan planRemoval (const Marks& marks, const RemovalContext& context, const Placements& table, const DiskSnapshot& disk,
                         const PlatformRules& rules)
{
    auto placed = placeMarkedEntries (marks, context, table);

    RemovalPlan plan;
    plan.rules = &rules;
    plan.homeEntriesLeftOut = std::move (placed.homeEntriesLeftOut);
    plan.kept = std::move (placed.kept);

    // The order of an uninstall, in one place.
    // Services first: nothing of the suite may be running from, or writing to, what goes next.
    append (plan.steps, servicePhase (marks, context, table.catalogue()));
    // Root's folders, deepest first: whatever could remove a folder lies in a shallower one, so
    // every folder is looked at before anything above it goes.
    append (plan.steps, folderPhase (std::move (placed.folders), disk, table.catalogue(), rules, plan.unproven));
    // The homes, each with its own account's rights, once root's part is done.
    append (plan.steps, homePhase (placed.homes));
    // The uninstaller's own bundle after everything else it removes.
    append (plan.steps, bundlePhase (placed.bundleMarked, context, disk, rules, plan));
    // Receipts last: a product is forgotten by the installer only once its files had their turn.
    append (plan.steps, receiptPhase (placed.receipts));
    // The registrars once every component had its turn: a host that asks meanwhile starts one
    // again, which must not find a component still there.
    append (plan.steps, registrarPhase (plan.steps, disk));

    return plan;
}

RemovalPlan planRemoval (const StatusMap& marks, const RemovalContext& context, const DiskSnapshot& disk, const PlatformRules& rules)
{
    const auto& suite = suiteCatalogue();
    const Placements table (suite, context.homes, disk, rules);
    return planRemoval (marksOf (marks, suite), context, table, disk, rules);
}
} // namespace Kavrin
