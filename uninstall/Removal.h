#pragma once

#include "DiskSnapshot.h"
#include "ProductChoice.h"
#include "RemovalCheck.h"
#include "RemovalPlan.h"
#include "RemovalRun.h"
#include "RootShell.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Kavrin
{
/** An installed entry of a product not being removed that a planned folder takes with it. */
struct TakenWith
{
    std::string path, product;
};

/** A shared list of the named products that stays: another product that has it is installed, as
    `entry` shows (in the home `home`, or the system's when it is empty). */
struct KeptList
{
    std::string list, product, entry, home;
};

/** One path of the plan, as the plan found it. */
struct PlannedPath
{
    std::string path;
    uid_t remover = 0; ///< whose rights remove it: root's (0) or an account's
    bool present = false;
    std::vector<TakenWith> withIt = {};
    bool earlierRelease = false; ///< an entry of an earlier release's (the `obsolete` list), which every run removes
    std::string real = {}; ///< its real place behind links an administrator made; "" where it is as written
};

/** Whether a receipt is an earlier release's (the `obsolete` list's). */
bool isEarlierReleaseReceipt (const std::string& receipt);

/** Everything decided before root's shell runs: the marks, the plan and what is to be said of them. */
struct Preparation
{
    Marks marks; ///< by list id
    std::optional<Placements> table; ///< the catalogue expanded for this run, with the disk it saw
    RemovalPlan plan;
    std::vector<PlannedPath> planned; ///< every path of the plan, each once, in its order
    std::vector<KeptList> keptLists;
    std::vector<std::pair<std::string, PathList>> receiptsOnly; ///< named products with nothing but receipts to forget
    std::vector<StrandedEntry> stranded; ///< entries earlier runs left in root's step folders, as the disk showed them
    bool namedNotInstalled = false; ///< none of the named products is installed
    bool nothingToDo = false; ///< nothing at all to run
};

/** The console program's policy for named products and the window's marks alike, from the disk
    as `table` saw it and nothing else: which lists go (a named product's orphaned shared lists with
    it; with nothing left of the named products, their receipts alone; "all" every list), which
    shared lists stay and what holds them, the plan, and what each planned folder takes with it. */
Preparation prepareRemoval (const RemovalRequest& request, const Placements& table, const DiskSnapshot& disk);

/** The same, the catalogue expanded here from the request's. */
Preparation prepareRemoval (const RemovalRequest& request, const DiskSnapshot& disk);

/** The window's log line as its root text writes it: "window", the ticked products' short names and
    "--remove-uninstaller" for an Option-click as its arguments; each planned path that was there,
    with the steps that name it (refused when one refused; when one failed or said nothing, left
    only if root still finds the path); what the plan keeps unproven as refused; the kept folders; exit code
    2 whatever the steps say when the Option-clicked bundle stays. The log is root's /Library/Logs. */
WindowLog windowLogFor (const RemovalRequest& request, const Preparation& prepared);

/** What root's shell answered. */
struct RootAnswer
{
    std::string output; ///< standard output and error, as the runner or the shell gave them
    int signal = 0; ///< INT, TERM, HUP or QUIT that stopped root's shell meanwhile, or 0
};

/** The disk as the conductor meets it, before and after a run. No default reads the live disk: a
    stand-in must say what it answers. */
class DiskReader
{
public:
    virtual ~DiskReader() = default;
    /** The disk as a plan needs it: what the query names, read once. */
    virtual DiskSnapshot look (const DiskQuery& query, const PlatformRules& rules) = 0;
    /** The disk after a run, under root's rule. */
    virtual RemovalCheck checkAfter (const RemovalPlan& plan) = 0;
};

/** This machine's disk as it is now: what both front ends read. */
class LiveDiskReader final : public DiskReader
{
public:
    DiskSnapshot look (const DiskQuery& query, const PlatformRules& rules) override;
    RemovalCheck checkAfter (const RemovalPlan& plan) override;
};

/** Root's shell: the window's runner, the console program's session, or a test's stand-in. */
class RootExecutor
{
public:
    virtual ~RootExecutor() = default;
    /** How root's text is to be written for this executor. */
    virtual RootShell shell() const = 0;
    /** Runs root's text with administrator rights. */
    virtual RootAnswer runAsRoot (const std::string& text) = 0;
};

/** One uninstall from its request to its result, which both front ends present. */
struct Removal
{
    Preparation prepared;
    std::optional<RemovalResult> result; ///< none when nothing was to be done
    int signal = 0; ///< INT, TERM, HUP or QUIT that stopped root's shell meanwhile
    std::vector<std::string> forgotReceiptsOf; ///< named products with nothing but receipts: those the system still had
    std::vector<bool> retry; ///< the window: which ticked products stay ticked for another try
    std::vector<StrandedEntry> putBack; ///< the console: entries earlier runs left, put back before the plan
};

/** What earlier runs left in root's step folders, put back before the plan (the console program's
    shell only: the window would need a second password); `signal` when the run was stopped then. */
struct Recovery
{
    std::vector<StrandedEntry> putBack;
    int signal = 0;
    std::optional<DiskSnapshot> unchanged; ///< the disk as it looked, when nothing was to be put back
};
Recovery putBackStranded (const Placements& expanded, const RemovalRequest& request, DiskReader& disk, RootExecutor& root);

/** The plan after the recovery: from the disk it saw when nothing changed, else from a new look. */
Preparation planAfter (const Recovery& recovery, const Placements& expanded, const RemovalRequest& request, DiskReader& disk);

/** The catalogue of the request expanded for its homes, once for the run: what every step below
    filters. */
Placements expandFor (const RemovalRequest& request);

/** Expands the request's catalogue once, puts back what earlier runs left, looks at the disk,
    prepares, writes root's text for `root`'s shell, runs it, reads the answer and the disk
    afterwards (not after a cancel, which removed nothing), and works out the retry. */
Removal carryOutRemoval (const RemovalRequest& request, DiskReader& disk, RootExecutor& root);

/** The same from a preparation made beforehand (the console measures between the two): nothing of
    the plan runs when the recovery was stopped. */
Removal carryOutPrepared (const RemovalRequest& request, Preparation prepared, DiskReader& disk, RootExecutor& root,
                          const Recovery& recovery = {});

/** The same, stopping before root's shell: what `plan` shows. */
Preparation planOnly (const Placements& expanded, const RemovalRequest& request, DiskReader& disk);
Preparation planOnly (const RemovalRequest& request, DiskReader& disk);
} // namespace Kavrin
