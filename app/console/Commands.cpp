#include "Commands.h"

#include "Accounts.h"
#include "InstallStatus.h"
#include "Log.h"
#include "ProcessTable.h"
#include "RemovalRun.h"
#include "Report.h"
#include "RootSession.h"
#include "RunnerLocation.h"
#include "Wording.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace Console
{
namespace
{
const char* const noHomeNote = "no home folder took part (no --user or --all-users was given): entries in home "
                               "folders are left alone, and the products may still count as installed for their users";

// Whose homes take part, and what is to be said of them.
struct Participation
{
    std::vector<Account> accounts; ///< all that were asked for, usable or not
    std::vector<std::string> notes, warnings;
    bool anyUnusable = false;
    std::vector<std::string> refused = {}; ///< "the home folder of ann (/Users/ann)" for each asked-for home that takes no part
};

Participation participation (const Arguments& args, const Kavrin::PlatformRules& rules)
{
    Participation p;

    if (args.user)
        p.accounts = { *accountNamed (*args.user) };
    else if (args.allUsers)
        p.accounts = personAccounts (rules);
    // Root has no home of the suite's: as remove does, list and plan then look at none.
    else if (args.command != "remove" && ::getuid() != 0)
        p.accounts = { callingAccount() };
    else
        p.notes.push_back (noHomeNote);

    for (const auto& a : p.accounts)
    {
        if (a.usable())
            continue;
        p.anyUnusable = p.anyUnusable || args.user || args.allUsers;
        if (args.user || args.allUsers)
            p.refused.push_back ("the home folder of " + a.name + " (" + (a.givenHome.empty() ? "none" : a.givenHome) + ")");
        (args.user || args.allUsers ? p.warnings : p.notes)
            .push_back ("the home folder of " + a.name + " (" + (a.givenHome.empty() ? "none" : a.givenHome)
                        + ") is not a usable folder of the account's own: nothing in it takes part");
    }

    if (args.allUsers && p.accounts.empty())
        p.notes.push_back ("no account of a person has a home folder: no home folder took part");

    return p;
}

std::vector<Account> usableOf (const std::vector<Account>& accounts)
{
    std::vector<Account> usable;
    std::copy_if (accounts.begin(), accounts.end(), std::back_inserter (usable), [] (const auto& a) { return a.usable(); });
    return usable;
}

// Installed means present in the system or in any home that takes part.
StatusMap installedFor (const std::vector<Account>& homes)
{
    StatusMap installed = installStatus;
    Kavrin::refreshInstallStatus (installed, "");

    for (const auto& a : homes)
    {
        StatusMap own = installStatus;
        Kavrin::refreshInstallStatus (own, a.home);
        for (const auto& [list, present] : own)
            installed[list] = installed[list] || present;
    }
    return installed;
}

std::string ownBundle()
{
#if defined(__APPLE__)
    char path[PATH_MAX];
    uint32_t size = sizeof (path);
    if (_NSGetExecutablePath (path, &size) != 0)
        return {};
    char resolved[PATH_MAX];
    return Kavrin::bundlePathFor (::realpath (path, resolved) != nullptr ? resolved : path);
#else
    char path[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? Kavrin::bundlePathFor (std::string (path, (std::size_t) n)) : std::string();
#endif
}

bool lexists (const std::string& path)
{
    struct stat info = {};
    return ::lstat (path.c_str(), &info) == 0;
}

// The shared lists of installed, chosen products that stay because another product that has them
// is installed, with the first entry of it that is on disk and where.
std::vector<KeptList> keptSharedLists (const Kavrin::ProductChoice& choice, StatusMap& marks, StatusMap& installed,
                                       const std::vector<Account>& homes)
{
    std::vector<KeptList> kept;
    const auto& products = Kavrin::catalogueProducts();
    for (const auto& shared : Kavrin::sharedLists())
    {
        const auto owners = std::vector<int> (shared.owners.begin(), shared.owners.begin() + shared.numOwners);
        const bool chosenInstalled = std::any_of (owners.begin(), owners.end(), [&] (int i) {
            return choice.chosen[(std::size_t) i] && installed[*products[(std::size_t) i].paths];
        });
        if (marks[*shared.paths] || ! chosenInstalled)
            continue;

        std::string name;
        for (const auto& named : Kavrin::namedLists())
            if (named.list == shared.paths)
                name = named.name;

        for (const int i : owners)
        {
            const auto& holder = products[(std::size_t) i];
            if (choice.chosen[(std::size_t) i] || ! installed[*holder.paths])
                continue;
            std::string path;
            const auto found = [&] (const std::string& home, const std::string& owner) {
                for (const auto& entry : *holder.paths)
                    if ((home.empty() != Kavrin::isHomeEntry (entry)) && Kavrin::entryExists (entry, home, path))
                    {
                        kept.push_back ({ name, holder.name, path, owner });
                        return true;
                    }
                return false;
            };
            bool any = found ({}, {});
            for (std::size_t h = 0; ! any && h < homes.size(); ++h)
                any = found (homes[h].home, homes[h].name);
            if (any)
                break;
        }
    }
    return kept;
}

// A folder that goes takes what is in it: the installed entries of products that are not being
// removed (a hidden product's application in the maker's folder, say) are named with it.
void nameWhatGoesWithThem (std::vector<PlannedPath>& planned, const std::vector<Account>& homes, const Kavrin::PlatformRules& rules)
{
    const auto isPlanned = [&planned] (const std::string& path) {
        return std::any_of (planned.begin(), planned.end(), [&path] (const auto& p) { return p.path == path; });
    };
    std::string path;
    for (const auto& product : Kavrin::catalogueProducts())
        for (const auto& entry : *product.paths)
        {
            std::vector<std::string> where;
            if (! Kavrin::isHomeEntry (entry))
                where.push_back ({});
            else
                for (const auto& a : homes)
                    where.push_back (a.home);
            for (const auto& home : where)
            {
                if (Kavrin::isReceipt (entry) || ! Kavrin::plannedPathFor (entry, home, path, rules) || ! lexists (path) || isPlanned (path))
                    continue;
                for (auto& p : planned)
                    if (p.present && path.size() > p.path.size() && path.compare (0, p.path.size(), p.path) == 0 && path[p.path.size()] == '/'
                        && std::none_of (p.withIt.begin(), p.withIt.end(), [&path] (const auto& w) { return w.path == path; }))
                        p.withIt.push_back ({ path, product.name });
            }
        }
}

// The plan that plan shows and remove carries out, from the same arguments and disk.
Report prepare (const Arguments& args, const Participation& who, const Kavrin::PlatformRules& rules)
{
    Report report;
    report.command = args.command;
    report.products = canonicalProducts (args.choice);
    report.homes = who.accounts;
    report.notes = who.notes;
    report.warnings = who.warnings;
    report.refusedHomes = who.refused;

    const auto homes = usableOf (who.accounts);
    auto installed = installedFor (homes);

    if (args.removeUninstaller)
        Kavrin::addBundleToTester (ownBundle());

    bool namedInstalled = false;
    for (std::size_t i = 0; i < Kavrin::numProducts; ++i)
        namedInstalled = namedInstalled || (args.choice.chosen[i] && installed[*Kavrin::catalogueProducts()[i].paths]);

    // A named product's orphaned shared lists (files left of a list none of whose products is
    // installed any more: a cut-short run, a file the system would not let go) are part of it, so
    // that the same command again tries them and says what stays.
    bool namedOrphans = false;
    for (const auto& shared : Kavrin::sharedLists())
    {
        bool chosenOwner = false, ownerInstalled = false;
        for (int k = 0; k < shared.numOwners; ++k)
        {
            const auto i = (std::size_t) shared.owners[(std::size_t) k];
            chosenOwner = chosenOwner || args.choice.chosen[i];
            ownerInstalled = ownerInstalled || installed[*Kavrin::catalogueProducts()[i].paths];
        }
        namedOrphans = namedOrphans || (chosenOwner && ! ownerInstalled && installed[*shared.paths]);
    }

    // Nothing of the products runs when nothing of them is left; the uninstaller itself still goes
    // when asked.
    const bool productsToDo = args.choice.all || namedInstalled || namedOrphans;

    // With no file of them left, a named product may still have its receipts (a run cut short):
    // they alone are forgotten, where the system still has them.
    StatusMap marks;
    if (productsToDo)
        marks = Kavrin::marksForChoice (args.choice, installed);
    else
        for (std::size_t i = 0; i < Kavrin::numProducts; ++i)
        {
            if (! args.choice.chosen[i])
                continue;
            PathList receipts;
            for (const auto& entry : *Kavrin::catalogueProducts()[i].paths)
                if (Kavrin::isReceipt (entry))
                    receipts.push_back (entry);
            if (receipts.empty())
                continue;
            marks[receipts] = true;
            report.receiptsOnly.push_back ({ Kavrin::catalogueProducts()[i].name, receipts });
        }
    if (! productsToDo)
        report.notes.push_back (report.receiptsOnly.empty()
                                    ? "none of the named products is installed: nothing of them is to be done"
                                    : "none of the named products is installed: only their receipts are forgotten, where the system still has them");
    report.nothingToDo = ! productsToDo && report.receiptsOnly.empty() && ! args.removeUninstaller;
    // "all" takes every list, receipts included, whether or not its files are still there: a run
    // cut short leaves receipts of products whose files went.
    if (args.choice.all)
        for (const auto& named : Kavrin::namedLists())
            marks[*named.list] = true;
    marks[tester] = args.choice.all || args.removeUninstaller;
    if (productsToDo)
        report.keptLists = keptSharedLists (args.choice, marks, installed, homes);
    for (const auto& k : report.keptLists)
        report.notes.push_back ("kept the shared list " + k.list + ": " + k.product + " is installed ("
                                + k.entry + (k.home.empty() ? std::string() : ", in the home of " + k.home) + ")");

    Kavrin::RemovalContext context;
    if (! homes.empty())
    {
        context.home = homes.front().home;
        context.homeOwner = homes.front().uid;
        for (std::size_t i = 1; i < homes.size(); ++i)
            context.otherHomes.push_back ({ homes[i].home, homes[i].uid });
    }
    context.bundlePath = args.removeUninstaller ? tester.back() : std::string();
    context.installed = &installed;
    context.stopTesterDaemon = true;
    context.sessions = Kavrin::personUids (rules);

    if (! report.nothingToDo)
        report.plan = Kavrin::planRemoval (marks, context, rules);

    for (const auto& k : report.plan.kept)
        report.notes.push_back (Kavrin::keptText (k));
    if (! report.plan.bundleLeftOut.empty())
        (args.removeUninstaller ? report.warnings : report.notes).push_back (Kavrin::bundleLeftOutText (report.plan));
    if (! report.plan.homeEntriesLeftOut.empty() && (args.user || args.allUsers))
        report.warnings.push_back (std::to_string (report.plan.homeEntriesLeftOut.size())
                                   + " entries in a home folder took no part (listed under leftOut)");

    for (const auto& p : report.plan.removedPaths())
        report.planned.push_back ({ p, accountName (report.plan.removerOf (p), report.homes), lexists (p) });
    nameWhatGoesWithThem (report.planned, homes, rules);

    return report;
}

// Where the line went, or nothing when it could not be added (said on standard error).
std::optional<std::string> writeLog (const Report& report, const std::vector<std::string>& words, const Kavrin::PlatformRules& rules)
{
    const auto problem = appendToLog (logLine (report, words), rules);
    if (problem.empty())
        return logPath;
    writeError (std::string ("no line was added to ") + logPath + ": " + problem);
    return std::nullopt;
}

int refuse (const Arguments& args, const std::vector<std::string>& words, Report report, int code, const std::string& error,
            const Kavrin::PlatformRules& rules)
{
    report.exitCode = code;
    writeLog (report, words, rules);
    if (args.json)
    {
        auto document = errorDocument ("remove", code, error);
        document["proTools"] = report.proTools == Kavrin::ProcessPresence::running ? "running" : "unknown";
        writeDocument (document);
    }
    writeError (error);
    return code;
}

int carryOut (const Arguments& args, const std::vector<std::string>& words, const Participation& who, const Kavrin::PlatformRules& rules);
} // namespace

int runList (const Arguments& args, const Kavrin::PlatformRules& rules)
{
    const auto who = participation (args, rules);
    const auto homes = usableOf (who.accounts);
    auto installed = installedFor (homes);

    Json products = Json::array();
    for (const auto& product : Kavrin::catalogueProducts())
    {
        std::vector<std::string> present;
        std::string path;
        const auto add = [&] (const std::string& home) {
            for (const auto& entry : *product.paths)
                if ((home.empty() != Kavrin::isHomeEntry (entry)) && Kavrin::entryExists (entry, home, path)
                    && std::find (present.begin(), present.end(), path) == present.end())
                    present.push_back (path);
        };
        add ({});
        for (const auto& a : homes)
            add (a.home);

        products.push_back ({ { "name", product.shortName },
                              { "displayName", product.name },
                              { "shownInWindow", product.shown },
                              { "installed", installed[*product.paths] },
                              { "onDisk", present } });
    }

    // A home asked for that cannot take part is said, and named in the document, though what list
    // shows is still true of every other place: it keeps its exit code.
    if (args.json)
        writeDocument (listDocument (who.accounts, products, who.notes, who.warnings, who.refused));
    else
        writeListText (products, who.notes, who.warnings);
    return done;
}

int runPlan (const Arguments& args, const Kavrin::PlatformRules& rules)
{
    auto report = prepare (args, participation (args, rules), rules);
    report.proTools = Kavrin::findProcessNamed ("Pro Tools");
    if (report.proTools == Kavrin::ProcessPresence::running)
        report.notes.push_back ("Pro Tools is running: remove would refuse until it quits");
    else if (report.proTools == Kavrin::ProcessPresence::unknown)
        report.notes.push_back ("the process list cannot be read: remove would refuse");

    // A home asked for that cannot take part leaves the plan short of it, as it would the removal.
    report.exitCode = report.refusedHomes.empty() ? done : leftovers;
    if (args.json)
        writeDocument (reportDocument (report));
    else
        writeReportText (report);
    return report.exitCode;
}

int runRemove (const Arguments& args, const std::vector<std::string>& words, const Kavrin::PlatformRules& rules)
{
    if (::geteuid() != 0)
    {
        const std::string error = "remove must run as root (for example with sudo); nothing was removed";
        if (args.json)
            writeDocument (errorDocument ("remove", needsRoot, error));
        writeError (error);
        return needsRoot;
    }

    const auto who = participation (args, rules);
    Report bare;
    bare.command = "remove";

    // Asked of the kernel, not of the user's session: a deployment tool runs this outside it.
    pid_t proTools = 0;
    bare.proTools = Kavrin::findProcessNamed ("Pro Tools", "/proc", &proTools);
    if (bare.proTools == Kavrin::ProcessPresence::running)
        return refuse (args, words, bare, proToolsRefusal,
                       "Pro Tools is running (process " + std::to_string (proTools) + "): quit it first; nothing was removed", rules);
    if (bare.proTools == Kavrin::ProcessPresence::unknown)
        return refuse (args, words, bare, proToolsRefusal,
                       "the process list cannot be read, so a running Pro Tools cannot be ruled out; nothing was removed", rules);

    // From here every run leaves its line in the log, the program's own failures included.
    try
    {
        return carryOut (args, words, who, rules);
    }
    catch (const std::exception& e)
    {
        bare.exitCode = failure;
        writeLog (bare, words, rules);
        throw;
    }
}

namespace
{
int carryOut (const Arguments& args, const std::vector<std::string>& words, const Participation& who, const Kavrin::PlatformRules& rules)
{
    auto report = prepare (args, who, rules);

    if (! report.nothingToDo)
    {
        const auto run = Kavrin::runInRootSession (Kavrin::removalShellText (report.plan, Kavrin::RootShell::consoleProgram, args.stepTimeLimit));
        const auto& result = report.removal.emplace (Kavrin::readRemoval (report.plan, run.output));

        report.warnings.insert (report.warnings.end(), result.failedSteps.begin(), result.failedSteps.end());
        if (run.signal != 0)
            report.warnings.push_back (std::string ("stopped by ") + (run.signal == SIGINT ? "SIGINT" : "SIGTERM")
                                       + ": root's shell and the steps it had started were ended, the steps after them did not run");
        else if (! result.ranToEnd())
            report.warnings.push_back ("root's shell did not run to its end: " + result.answer.message);
        if (result.appManagementBlocked)
            report.warnings.push_back (Kavrin::appManagementHint);

        // Which of the products with nothing but receipts left had them forgotten.
        std::string forgot;
        for (const auto& [product, receipts] : report.receiptsOnly)
            for (std::size_t i = 0; i < report.plan.steps.size(); ++i)
                if (report.plan.steps[i].kind == Kavrin::RemovalStep::Kind::forgetReceipt
                    && result.steps[i].status == Kavrin::StepResult::Status::ok
                    && std::find (receipts.begin(), receipts.end(), report.plan.steps[i].target) != receipts.end())
                {
                    forgot += (forgot.empty() ? "" : ", ") + product;
                    break;
                }
        if (! forgot.empty())
            report.notes.push_back ("forgot receipts of " + forgot);

        const bool bundleLeft = args.removeUninstaller && ! report.plan.bundleLeftOut.empty();
        report.exitCode = Kavrin::consoleLeftSomething (result) || who.anyUnusable || bundleLeft ? leftovers : done;
    }
    else
    {
        report.exitCode = who.anyUnusable ? leftovers : done;
    }

    // Root's shell has ended: from here a reader that goes away must not change the decided exit
    // code. Not earlier, since an ignored SIGPIPE is inherited by what root's shell runs.
    std::signal (SIGPIPE, SIG_IGN);
    report.log = writeLog (report, words, rules);

    if (args.json)
        writeDocument (reportDocument (report));
    else
        writeReportText (report);
    reportWriteErrors();
    return report.exitCode;
}
} // namespace
} // namespace Console
