#include "Commands.h"

#include "Accounts.h"
#include "InstallStatus.h"
#include "ProcessTable.h"
#include "Report.h"
#include "RunnerLocation.h"
#include "ShellRunner.h"
#include "UninstallReport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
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
};

Participation participation (const Arguments& args)
{
    Participation p;

    if (args.user)
        p.accounts = { *accountNamed (*args.user) };
    else if (args.allUsers)
        p.accounts = personAccounts();
    else if (args.command != "remove")
        p.accounts = { callingAccount() };
    else
        p.notes.push_back (noHomeNote);

    for (const auto& a : p.accounts)
    {
        if (a.usable())
            continue;
        p.anyUnusable = p.anyUnusable || args.user || args.allUsers;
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

// The plan that plan shows and remove carries out, from the same arguments and disk.
Report prepare (const Arguments& args, const Participation& who)
{
    Report report;
    report.command = args.command;
    report.products = canonicalProducts (args.choice);
    report.homes = who.accounts;
    report.notes = who.notes;
    report.warnings = who.warnings;

    const auto homes = usableOf (who.accounts);
    auto installed = installedFor (homes);

    if (args.removeUninstaller)
        tester.push_back (ownBundle());

    bool namedInstalled = false;
    for (std::size_t i = 0; i < Kavrin::numProducts; ++i)
        namedInstalled = namedInstalled || (args.choice.chosen[i] && installed[*Kavrin::catalogueProducts()[i].paths]);

    // Nothing of the products runs when none of them is installed; the uninstaller itself still
    // goes when asked.
    const bool productsToDo = args.choice.all || namedInstalled;
    if (! productsToDo)
        report.notes.push_back ("none of the named products is installed: nothing of them is to be done");
    report.nothingToDo = ! productsToDo && ! args.removeUninstaller;

    StatusMap marks;
    if (productsToDo)
        marks = Kavrin::marksForChoice (args.choice, installed);
    marks[tester] = args.choice.all || args.removeUninstaller;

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

    if (! report.nothingToDo)
        report.plan = Kavrin::planRemoval (marks, context);

    for (const auto& k : report.plan.kept)
        report.notes.push_back (Kavrin::keptText (k));
    if (! report.plan.bundleLeftOut.empty())
        (args.removeUninstaller ? report.warnings : report.notes).push_back (Kavrin::bundleLeftOutText (report.plan));
    if (! report.plan.homeEntriesLeftOut.empty() && (args.user || args.allUsers))
        report.warnings.push_back (std::to_string (report.plan.homeEntriesLeftOut.size())
                                   + " entries in a home folder took no part (listed under leftOut)");

    for (const auto& p : report.plan.removedPaths())
        report.paths.push_back ({ p, accountName (report.plan.removerOf (p), report.homes), lexists (p) ? "present" : "absent" });

    return report;
}

void keepOnlyASafePath()
{
    std::vector<std::string> names;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        names.emplace_back (*variable, std::strcspn (*variable, "="));
    for (const auto& name : names)
        ::unsetenv (name.c_str());
    ::setenv ("PATH", "/usr/bin:/bin:/usr/sbin:/sbin", 1);
}

std::string isoTime()
{
    char text[32];
    const auto now = std::time (nullptr);
    std::tm utc {};
    ::gmtime_r (&now, &utc);
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void log (const Report& report, const std::vector<std::string>& words, Report* into)
{
    Json removed = Json::array(), refused = Json::array(), left = Json::array(), kept = Json::array();
    for (const auto& p : report.paths)
    {
        if (p.outcome == "removed")
            removed.push_back (p.path);
        else if (p.outcome == "refused")
            refused.push_back (p.path);
        else if (p.outcome == "still on disk" || p.outcome == "could not be checked")
            left.push_back (p.path);
    }
    for (const auto& k : report.plan.kept)
        kept.push_back (k.folder);

    const Json line { { "time", isoTime() }, { "version", KAVRIN_VERSION }, { "arguments", words }, { "removed", removed }, { "refused", refused }, { "kept", kept }, { "left", left }, { "exitCode", report.exitCode } };

    std::string text;
    try
    {
        text = line.dump (-1, ' ', false, Json::error_handler_t::replace);
    }
    catch (const std::exception& e)
    {
        text.clear();
    }

    const auto problem = text.empty() ? std::string ("the line could not be written") : appendToLog (text + "\n");
    if (problem.empty())
    {
        if (into != nullptr)
            into->log = logPath;
        return;
    }
    std::cerr << "kavrin-uninstall: no line was added to " << logPath << ": " << problem << '\n';
}

int refuse (const Arguments& args, const std::vector<std::string>& words, Report report, int code, const std::string& error)
{
    report.exitCode = code;
    log (report, words, nullptr);
    if (args.json)
    {
        auto document = errorDocument ("remove", code, error);
        document["proTools"] = report.proTools == Kavrin::ProcessPresence::running ? "running" : "unknown";
        writeDocument (document);
    }
    std::cerr << "kavrin-uninstall: " << error << '\n';
    return code;
}
} // namespace

int runList (const Arguments& args)
{
    const auto who = participation (args);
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

        const bool isInstalled = installed[*product.paths];
        products.push_back ({ { "name", product.shortName },
                              { "displayName", product.name },
                              { "shownInWindow", product.shown },
                              { "installed", isInstalled },
                              { "onDisk", present } });

        if (! args.json)
        {
            std::printf ("%-12s %-14s %s%s\n", product.shortName, isInstalled ? "installed" : "not installed", product.name,
                         product.shown ? "" : " (not shown in the window)");
            for (const auto& p : present)
                std::printf ("    %s\n", Kavrin::escapeControlCharacters (p).c_str());
        }
    }

    auto notes = who.notes;
    notes.insert (notes.end(), who.warnings.begin(), who.warnings.end());
    if (args.json)
        writeDocument (listDocument (who.accounts, products, notes));
    else
        for (const auto& note : notes)
            std::cerr << "note: " << Kavrin::escapeControlCharacters (note) << '\n';
    return done;
}

int runPlan (const Arguments& args)
{
    auto report = prepare (args, participation (args));
    report.proTools = Kavrin::findProcessNamed ("Pro Tools");
    if (report.proTools == Kavrin::ProcessPresence::running)
        report.notes.push_back ("Pro Tools is running: remove would refuse until it quits");
    else if (report.proTools == Kavrin::ProcessPresence::unknown)
        report.notes.push_back ("the process list cannot be read: remove would refuse");

    if (args.json)
        writeDocument (reportDocument (report));
    else
        writeReportText (report);
    return done;
}

int runRemove (const Arguments& args, const std::vector<std::string>& words)
{
    if (::geteuid() != 0)
    {
        const std::string error = "remove must run as root (for example with sudo); nothing was removed";
        if (args.json)
            writeDocument (errorDocument ("remove", needsRoot, error));
        std::cerr << "kavrin-uninstall: " << error << '\n';
        return needsRoot;
    }

    const auto who = participation (args);
    Report bare;
    bare.command = "remove";

    // Asked of the kernel, not of the user's session: a deployment tool runs this outside it.
    pid_t proTools = 0;
    bare.proTools = Kavrin::findProcessNamed ("Pro Tools", "/proc", &proTools);
    if (bare.proTools == Kavrin::ProcessPresence::running)
        return refuse (args, words, bare, proToolsRefusal,
                       "Pro Tools is running (process " + std::to_string (proTools) + "): quit it first; nothing was removed");
    if (bare.proTools == Kavrin::ProcessPresence::unknown)
        return refuse (args, words, bare, proToolsRefusal,
                       "the process list cannot be read, so a running Pro Tools cannot be ruled out; nothing was removed");

    auto report = prepare (args, who);

    if (! report.nothingToDo)
    {
        // Root's shell takes nothing from the caller's environment: a shell reads start-up files,
        // functions and options from it.
        keepOnlyASafePath();

        const auto output = Kavrin::runShellCommand ("exec 2>&1;" + Kavrin::removalShellText (report.plan, Kavrin::RootShell::consoleProgram));
        report.results = Kavrin::readStepResults (output, report.plan.steps.size());
        const auto check = Kavrin::withStepResults (Kavrin::checkAfterRemoval (report.plan), report.plan, report.results);

        for (auto& p : report.paths)
        {
            const bool wasThere = p.outcome == "present";
            if (std::find (check.refused.begin(), check.refused.end(), p.path) != check.refused.end())
                p.outcome = "refused";
            else if (std::find (check.remaining.begin(), check.remaining.end(), p.path) != check.remaining.end())
                p.outcome = "still on disk";
            else if (std::find (check.unchecked.begin(), check.unchecked.end(), p.path) != check.unchecked.end())
                p.outcome = "could not be checked";
            else
                p.outcome = wasThere ? "removed" : "absent";
        }

        for (const auto& e : Kavrin::stepErrors (report.plan, report.results))
            report.warnings.push_back (e);

        const auto answer = Kavrin::readRunnerAnswer (output);
        const bool finished = answer.kind == Kavrin::RunnerAnswer::Kind::done;
        if (! finished)
            report.warnings.push_back ("root's shell did not run to its end: " + answer.message);

        report.appManagementBlocked = ! check.complete() && Kavrin::blockedByAppManagement (report.results);
        if (report.appManagementBlocked)
            report.warnings.push_back (Kavrin::appManagementHint);

        const bool anyFailed = std::any_of (report.results.begin(), report.results.end(), [] (const auto& r) {
            return r.status == Kavrin::StepResult::Status::failed || r.status == Kavrin::StepResult::Status::notRun;
        });
        const bool bundleLeft = args.removeUninstaller && ! report.plan.bundleLeftOut.empty();
        report.exitCode = ! check.complete() || anyFailed || ! finished || who.anyUnusable || bundleLeft ? leftovers : done;
    }
    else
    {
        report.exitCode = who.anyUnusable ? leftovers : done;
    }

    log (report, words, &report);

    if (args.json)
        writeDocument (reportDocument (report));
    else
        writeReportText (report);
    return report.exitCode;
}

std::string appendToLog (const std::string& line)
{
    // Folders may be the administrators' too (on macOS /Library/Logs is admin's, with group write);
    // the file is root's alone.
    const auto closedToOthers = [] (int fd, const char* what, bool folder, std::string& why) {
        struct stat info = {};
        const bool closed = ::fstat (fd, &info) == 0 && info.st_uid == 0
                            && (folder ? Kavrin::onlyAdministratorsMayChange (info) : (info.st_mode & (S_IWGRP | S_IWOTH)) == 0);
        if (! closed)
            why = std::string (what) + " is not root's alone";
        return closed;
    };

    std::string why;
    int folder = ::open ("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : { "Library", "Logs" })
    {
        if (folder < 0)
            return std::string ("cannot open a folder above it: ") + std::strerror (errno);
        if (std::strcmp (name, "Logs") == 0 && ::mkdirat (folder, name, 0755) != 0 && errno != EEXIST)
        {
            why = std::string ("cannot make /Library/Logs: ") + std::strerror (errno);
            ::close (folder);
            return why;
        }
        const int next = ::openat (folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close (folder);
        folder = next;
        if (folder >= 0 && ! closedToOthers (folder, name, true, why))
        {
            ::close (folder);
            return why;
        }
    }
    if (folder < 0)
        return std::string ("cannot open /Library/Logs: ") + std::strerror (errno);

    const int fd = ::openat (folder, "Kavrin-360 Uninstall.log", O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    ::close (folder);
    if (fd < 0)
        return std::strerror (errno);

    struct stat info = {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_nlink != 1 || ! closedToOthers (fd, "the log", false, why))
    {
        ::close (fd);
        return why.empty() ? std::string ("the log is not a regular file with one name") : why;
    }

    const bool written = ::write (fd, line.data(), line.size()) == (ssize_t) line.size();
    const int error = errno;
    ::close (fd);
    return written ? std::string() : std::string ("cannot write: ") + std::strerror (error);
}
} // namespace Console
