#include "Removal.h"

#include "InstallStatus.h"
#include "PathText.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Kavrin
{
namespace
{
const Catalogue& catalogueOf (const RemovalRequest& request)
{
    if (request.catalogue == nullptr || request.rules == nullptr)
        throw std::logic_error ("a removal request without its catalogue or rules");
    return *request.catalogue;
}

// Where each shared list of the named products stands, in one place: whether a chosen owner of it
// is installed, whether any owner is, and the other installed owners (not chosen) in catalogue
// order. The window's selection rule marks the lists; this says why one stays and which are
// orphaned (files left of a list none of whose owners is installed any more).
struct SharedListFate
{
    const CatalogueList* list;
    bool chosenOwner = false, chosenInstalled = false, ownerInstalled = false;
    std::vector<std::size_t> othersInstalled = {};

    bool orphaned (const Placements& table) const { return chosenOwner && ! ownerInstalled && table.installed (list->id); }
    bool keptFor (const Marks& marks) const { return ! marks[(std::size_t) list->id] && chosenInstalled; }
};

std::vector<SharedListFate> sharedListFates (const ProductChoice& choice, const Placements& table)
{
    std::vector<SharedListFate> fates;
    const auto& products = table.catalogue().products;
    for (const auto* shared : table.catalogue().sharedLists())
    {
        SharedListFate fate { shared };
        for (std::size_t i = 0; i < products.size(); ++i)
        {
            if (! belongsTo (*shared, i))
                continue;
            const bool installed = table.installed (products[i].list);
            fate.chosenOwner = fate.chosenOwner || choice.chosen[i];
            fate.ownerInstalled = fate.ownerInstalled || installed;
            fate.chosenInstalled = fate.chosenInstalled || (choice.chosen[i] && installed);
            if (! choice.chosen[i] && installed)
                fate.othersInstalled.push_back (i);
        }
        fates.push_back (std::move (fate));
    }
    return fates;
}

// The shared lists of installed, chosen products that stay because another product that has them
// is installed, with the first entry of it that is on disk and where.
std::vector<KeptList> keptSharedLists (const std::vector<SharedListFate>& fates, const Marks& marks, const Placements& table)
{
    std::vector<KeptList> kept;
    const auto& products = table.catalogue().products;
    for (const auto& fate : fates)
    {
        if (! fate.keptFor (marks))
            continue;
        for (const auto i : fate.othersInstalled)
        {
            const Placement* found = nullptr;
            for (int place = Placement::inTheSystem; found == nullptr && place < (int) table.homes().size(); ++place)
                for (const auto& row : table.rows())
                    if (row.list == products[i].list && row.home == place && row.exists)
                    {
                        found = &row;
                        break;
                    }
            if (found != nullptr)
            {
                kept.push_back ({ fate.list->name, products[i].name, found->written, table.homeOf (*found) });
                break;
            }
        }
    }
    return kept;
}

// A folder that goes takes what is in it: the installed entries of products that are not being
// removed (a hidden product's application in the maker's folder, say) are named with it.
void nameWhatGoesWithThem (std::vector<PlannedPath>& planned, const Placements& table)
{
    const auto isPlanned = [&planned] (const std::string& path) {
        return std::any_of (planned.begin(), planned.end(), [&path] (const auto& p) { return p.path == path; });
    };
    for (const auto& product : table.catalogue().products)
        for (const auto& row : table.rows())
        {
            if (row.list != product.list || row.isReceipt() || ! row.present || isPlanned (row.planned))
                continue;
            for (auto& p : planned)
                if (p.present && isBelow (row.planned, p.path)
                    && std::none_of (p.withIt.begin(), p.withIt.end(), [&row] (const auto& w) { return w.path == row.planned; }))
                    p.withIt.push_back ({ row.planned, product.name });
        }
}

// Named products: which lists go. A named product's orphaned shared lists (files left of a list
// none of whose products is installed any more: a cut-short run, a file the system would not let
// go) are part of it, so that the same command again tries them and says what stays. With nothing
// of them left, a named product may still have its receipts (a run cut short): those alone go.
void marksForNamedProducts (const RemovalRequest& request, const std::vector<SharedListFate>& fates, const Placements& table,
                            Preparation& prepared)
{
    const auto& choice = request.choice;
    const auto& catalogue = table.catalogue();
    const auto& products = catalogue.products;
    const auto isInstalled = [&] (std::size_t i) { return table.installed (products[i].list); };

    bool namedInstalled = false;
    for (std::size_t i = 0; i < products.size(); ++i)
        namedInstalled = namedInstalled || (choice.chosen[i] && isInstalled (i));
    const bool namedOrphans = std::any_of (fates.begin(), fates.end(), [&table] (const auto& f) { return f.orphaned (table); });

    // Nothing of the products runs when nothing of them is left; the uninstaller itself still goes
    // when asked.
    const bool productsToDo = choice.all || namedInstalled || namedOrphans;
    prepared.namedNotInstalled = ! productsToDo;

    auto& marks = prepared.marks;
    marks.assign (catalogue.lists.size(), false);
    if (productsToDo)
    {
        // The window's selection rule, as ticking the chosen products would write it.
        auto installedMap = statusMapOf ([&] {
            Marks installed (catalogue.lists.size(), false);
            for (const auto& list : catalogue.lists)
                installed[(std::size_t) list.id] = table.installed (list.id);
            return installed;
        }(), catalogue);
        marks = marksOf (marksForChoice (choice, installedMap), catalogue);
    }
    else
        for (std::size_t i = 0; i < products.size(); ++i)
        {
            if (! choice.chosen[i])
                continue;
            PathList receipts;
            for (const auto& entry : catalogue.entriesOf (i))
                if (isReceipt (entry))
                    receipts.push_back (entry);
            if (receipts.empty())
                continue;
            prepared.receiptsOnly.push_back ({ products[i].name, receipts });
        }
    prepared.nothingToDo = ! productsToDo && prepared.receiptsOnly.empty() && ! request.removeBundle;

    // "all" takes every list, receipts included, whether or not its files are still there: a run
    // cut short leaves receipts of products whose files went.
    if (choice.all)
        marks.assign (catalogue.lists.size(), true);
    marks[(std::size_t) ListId::tester] = choice.all || request.removeBundle;
}
} // namespace

bool isEarlierReleaseReceipt (const std::string& receipt)
{
    const auto& entries = catalogueList (ListId::obsolete).entries;
    return isReceipt (receipt) && std::find (entries.begin(), entries.end(), receipt) != entries.end();
}

DiskSnapshot LiveDiskReader::look (const DiskQuery& query, const PlatformRules& rules)
{
    return lookAtDisk (query, rules);
}

RemovalCheck LiveDiskReader::checkAfter (const RemovalPlan& plan)
{
    return checkAfterRemoval (plan);
}

Preparation prepareRemoval (const RemovalRequest& request, const Placements& table, const DiskSnapshot& disk)
{
    const auto& rules = *request.rules;

    Preparation prepared;
    prepared.table = table;
    if (request.marks)
        prepared.marks = marksOf (*request.marks, table.catalogue());
    else
    {
        const auto fates = sharedListFates (request.choice, table);
        marksForNamedProducts (request, fates, table, prepared);
        if (! prepared.namedNotInstalled)
            prepared.keptLists = keptSharedLists (fates, prepared.marks, table);
    }

    prepared.stranded = strandedEntries (disk, rules);
    if (prepared.nothingToDo)
        return prepared;

    prepared.plan = planRemoval (prepared.marks, request, table, disk, rules);
    // A named product with nothing but receipts left: those alone, last as every receipt, in the
    // order of their lists' contents as the marks keep lists.
    std::vector<PathList> receiptsOnly;
    for (const auto& only : prepared.receiptsOnly)
        receiptsOnly.push_back (only.second);
    std::sort (receiptsOnly.begin(), receiptsOnly.end());
    for (const auto& receipts : receiptsOnly)
        for (const auto& receipt : receipts)
            prepared.plan.steps.push_back ({ RemovalStep::Kind::forgetReceipt, receipt, {}, 0 });

    // The earlier releases' entries, as the table places them.
    std::vector<std::string> earlier;
    for (const auto& row : table.rows())
        if (row.list == ListId::obsolete && ! row.isReceipt())
            earlier.push_back (row.planned);
    for (const auto& p : prepared.plan.removedPaths())
        prepared.planned.push_back ({ p, prepared.plan.removerOf (p), disk.lexists (p), {},
                                      std::find (earlier.begin(), earlier.end(), p) != earlier.end() });
    // What the plan keeps unproven is named with the rest, as root's own to remove.
    for (const auto& u : prepared.plan.unproven)
        prepared.planned.push_back ({ u.path, 0, true, {}, std::find (earlier.begin(), earlier.end(), u.path) != earlier.end() });
    for (auto& p : prepared.planned)
        if (auto real = prepared.plan.realPathOf (p.path); real != p.path)
            p.real = std::move (real);
    nameWhatGoesWithThem (prepared.planned, table);
    return prepared;
}

Preparation prepareRemoval (const RemovalRequest& request, const DiskSnapshot& disk)
{
    return prepareRemoval (request, Placements (catalogueOf (request), request.homes, disk, *request.rules), disk);
}

WindowLog windowLogFor (const RemovalRequest& request, const Preparation& prepared)
{
    const auto& catalogue = catalogueOf (request);
    const auto& plan = prepared.plan;
    WindowLog log;
    log.arguments = { "window" };
    for (std::size_t i = 0; i < request.ticked.size() && i < catalogue.products.size(); ++i)
        if (request.ticked[i])
            log.arguments.push_back (catalogue.products[i].shortName);
    const auto tester = (std::size_t) ListId::tester;
    if (tester < prepared.marks.size() && prepared.marks[tester])
        log.arguments.push_back ("--remove-uninstaller");

    for (const auto& p : prepared.planned)
    {
        if (plan.unprovenAt (p.path) != nullptr)
        {
            log.refused.push_back (p.path);
            continue;
        }
        if (! p.present)
            continue;
        WindowLog::Entry entry { p.path, {} };
        for (std::size_t i = 0; i < plan.steps.size(); ++i)
            if (std::find (plan.steps[i].paths.begin(), plan.steps[i].paths.end(), p.path) != plan.steps[i].paths.end())
                entry.steps.push_back (i);
        log.present.push_back (std::move (entry));
    }
    for (const auto& k : plan.kept)
        log.kept.push_back (k.folder);
    log.shortOfRequest = ! plan.bundleLeftOut.empty();
    return log;
}

Placements expandFor (const RemovalRequest& request)
{
    return Placements (catalogueOf (request), request.homes, *request.rules);
}

Preparation planOnly (const Placements& expanded, const RemovalRequest& request, DiskReader& disk)
{
    const auto snapshot = disk.look (diskQueryFor (expanded, request.bundlePath, *request.rules), *request.rules);
    return prepareRemoval (request, expanded.withDisk (snapshot), snapshot);
}

Preparation planOnly (const RemovalRequest& request, DiskReader& disk)
{
    return planOnly (expandFor (request), request, disk);
}

Preparation planAfter (const Recovery& recovery, const Placements& expanded, const RemovalRequest& request, DiskReader& disk)
{
    if (! recovery.unchanged)
        return planOnly (expanded, request, disk);
    return prepareRemoval (request, expanded.withDisk (*recovery.unchanged), *recovery.unchanged);
}

Recovery putBackStranded (const Placements& expanded, const RemovalRequest& request, DiskReader& disk, RootExecutor& root)
{
    Recovery recovery;
    if (root.shell() != RootShell::consoleProgram)
        return recovery;
    const auto& rules = *request.rules;
    auto snapshot = disk.look (diskQueryFor (expanded, request.bundlePath, rules), rules);
    auto stranded = strandedEntries (snapshot, rules);
    // An entry an account's look could not name is root's to find: only named ones go back.
    stranded.erase (std::remove_if (stranded.begin(), stranded.end(), [] (const auto& s) { return s.name.empty(); }), stranded.end());
    if (stranded.empty())
    {
        recovery.unchanged = std::move (snapshot);
        return recovery;
    }
    const auto answer = root.runAsRoot (recoveryShellText (stranded, rules));
    recovery.signal = answer.signal;
    const auto results = readStepResults (answer.output, stranded.size());
    for (std::size_t i = 0; i < stranded.size(); ++i)
        if (results[i].status == StepResult::Status::ok)
            recovery.putBack.push_back (stranded[i]);
    return recovery;
}

Removal carryOutRemoval (const RemovalRequest& request, DiskReader& disk, RootExecutor& root)
{
    const auto expanded = expandFor (request);
    const auto recovery = putBackStranded (expanded, request, disk, root);
    return carryOutPrepared (request, planAfter (recovery, expanded, request, disk), disk, root, recovery);
}

Removal carryOutPrepared (const RemovalRequest& request, Preparation prepared, DiskReader& disk, RootExecutor& root,
                          const Recovery& recovery)
{
    Removal removal;
    removal.prepared = std::move (prepared);
    removal.putBack = recovery.putBack;
    const auto& plan = removal.prepared.plan;
    if (removal.prepared.nothingToDo)
        return removal;

    // The window's text appends its own line to the log; the console program writes its line itself.
    const auto windowLog = root.shell() == RootShell::runnerScript ? std::optional<WindowLog> (windowLogFor (request, removal.prepared))
                                                                    : std::nullopt;
    // Stopped while putting back: nothing of the plan runs, and the report says what is still there.
    const auto answer = recovery.signal != 0 ? RootAnswer { {}, recovery.signal }
                                             : root.runAsRoot (removalShellText (plan, root.shell(), request.stepTimeLimit,
                                                                                 windowLog ? &*windowLog : nullptr));
    removal.signal = answer.signal;
    // A cancel of the window's prompt removed nothing: the disk is not asked. Root's own shell
    // cannot be cancelled, whatever its last line looks like.
    const bool cancelled = root.shell() == RootShell::runnerScript && readRunnerAnswer (answer.output).kind == RunnerAnswer::Kind::cancelled;
    const auto& result = removal.result.emplace (readRemoval (plan, answer.output, cancelled ? RemovalCheck {} : disk.checkAfter (plan)));

    // Which of the products with nothing but receipts left had them forgotten.
    for (const auto& [product, receipts] : removal.prepared.receiptsOnly)
        for (std::size_t i = 0; i < plan.steps.size(); ++i)
            if (plan.steps[i].kind == RemovalStep::Kind::forgetReceipt && result.steps[i].status == StepResult::Status::ok
                && std::find (receipts.begin(), receipts.end(), plan.steps[i].target) != receipts.end())
            {
                removal.forgotReceiptsOf.push_back (product);
                break;
            }

    // The window's retry: what is still installed now decides which ticks stay.
    if (! request.ticked.empty())
    {
        if (cancelled)
            removal.retry = request.ticked;
        else
        {
            const auto& table = *removal.prepared.table;
            const auto after = table.withDisk (disk.look (diskQueryFor (table, {}, *request.rules), *request.rules));
            std::vector<const PathList*> lists;
            std::vector<bool> installed;
            for (std::size_t i = 0; i < after.catalogue().products.size(); ++i)
            {
                lists.push_back (&after.catalogue().entriesOf (i));
                installed.push_back (after.installed (after.catalogue().products[i].list));
            }
            removal.retry = productsToRetry (lists, request.ticked, installed, result.check,
                                             request.homes.empty() ? std::string() : request.homes.front().home, *request.rules);
        }
    }
    return removal;
}
} // namespace Kavrin
