// kavrin-uninstall: the window's catalogue and rules from a terminal, for deployment tools that run
// scripts as root and read exit codes, and for support staff asking what is installed.

#include "InstallStatus.h"
#include "ProductChoice.h"
#include "RemovalCommand.h"
#include "RemovalPlan.h"
#include "ShellRunner.h"
#include "UninstallReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

// The exit codes (see usage).
enum ExitCode : int
{
    done = 0,
    failure = 1,
    leftovers = 2,
    proToolsIsRunning = 3,
    badUsage = 64,
    needsRoot = 77
};

const char* const usageText = R"(usage: kavrin-uninstall list [--user NAME] [--json]
       kavrin-uninstall plan PRODUCT... [--user NAME] [--json]
       kavrin-uninstall remove PRODUCT... [--user NAME] [--json]
       kavrin-uninstall --help

  list     the eight products, shown in the window or not, whether each is installed and which
           of its entries are on disk
  plan     what an uninstall of these products would do, by the window's rules (shared files go
           with the last installed product that has them, files of earlier releases always go,
           the background services stop with the shared host files); changes nothing
  remove   carries that out (as root only); refuses while Pro Tools is running; then checks the
           disk again

  PRODUCT  kps, klp2d, klp3d, kpksae, kqzsae, kqzsad, preferences, templates, a product's name as
           the window shows it (any case), or all
  --user NAME  the account whose home folder's entries take part, removed with that account's
           rights; without it, remove touches no home folder, while list and plan look at the
           home of the account that runs them
  --json   one JSON document on standard output instead of lines for people

exit codes:
  0   done, and nothing of what was to be removed remains (or nothing was installed)
  1   the program itself failed (no process could be started)
  2   done, but entries remain or could not be checked (each is listed)
  3   Pro Tools is running: nothing was removed
  64  bad usage (an unknown product name lists the valid ones)
  77  remove without root
)";

struct Arguments
{
    std::string command;
    std::vector<std::string> products;
    std::optional<std::string> user;
    bool json = false;
};

int usageError (const std::string& message)
{
    std::cerr << "kavrin-uninstall: " << message << "\n(kavrin-uninstall --help shows the usage)\n";
    return badUsage;
}

struct Account
{
    uid_t uid = 0;
    std::string name, home;
};

std::optional<Account> accountNamed (const std::string& name)
{
    const auto* entry = ::getpwnam (name.c_str());
    if (entry == nullptr)
        return std::nullopt;
    return Account { entry->pw_uid, entry->pw_name, Kavrin::accountHome (entry->pw_uid) };
}

std::string accountName (uid_t uid)
{
    const auto* entry = ::getpwuid (uid);
    return entry != nullptr ? entry->pw_name : "#" + std::to_string (uid);
}

// Whose home takes part: --user's; without it the caller's own for list and plan, none for remove.
Account homeAccount (const Arguments& args, const std::optional<Account>& user)
{
    if (user)
        return *user;
    if (args.command == "remove")
        return { ::getuid(), accountName (::getuid()), "" };
    return { ::getuid(), accountName (::getuid()), Kavrin::homeDirectory() };
}

std::vector<std::string> onDisk (const PathList& list, const std::string& home)
{
    std::vector<std::string> paths;
    std::string path;
    for (const auto& entry : list)
        if (Kavrin::entryExists (entry, home, path) && std::find (paths.begin(), paths.end(), path) == paths.end())
            paths.push_back (path);
    return paths;
}

Json homeJson (const Account& account)
{
    return account.home.empty() ? Json() : Json (account.home);
}

int list (const Arguments& args, const Account& account)
{
    StatusMap installed = installStatus;
    Kavrin::refreshInstallStatus (installed, account.home);

    Json products = Json::array();
    for (const auto& product : Kavrin::catalogueProducts())
    {
        const auto present = onDisk (*product.paths, account.home);
        products.push_back ({ { "name", product.shortName },
                              { "displayName", product.name },
                              { "shownInWindow", product.shown },
                              { "installed", installed[*product.paths] },
                              { "onDisk", present } });

        if (! args.json)
        {
            std::printf ("%-12s %-14s %s%s\n", product.shortName, installed[*product.paths] ? "installed" : "not installed",
                         product.name, product.shown ? "" : " (not shown in the window)");
            for (const auto& path : present)
                std::printf ("    %s\n", path.c_str());
        }
    }

    if (args.json)
        std::cout << Json { { "home", homeJson (account) }, { "products", products } }.dump (2) << '\n';
    else if (account.home.empty())
        std::cout << "note: no usable home folder: entries in a home folder are not looked at\n";

    return done;
}

std::vector<std::string> notes (const Kavrin::RemovalPlan& plan, const Arguments& args)
{
    std::vector<std::string> result;
    if (plan.homeEntriesLeftOut > 0)
        result.push_back (std::to_string (plan.homeEntriesLeftOut) + " entries in a home folder are left alone: "
                          + (args.command == "remove" && ! args.user ? "no --user was given"
                                                                     : "the home folder is not a usable folder of the account's own"));
    return result;
}

struct Planned
{
    Kavrin::RemovalPlan plan;
    std::vector<std::string> present; // each once, in the plan's order
};

Planned planFor (const Kavrin::ProductChoice& choice, const Account& account)
{
    StatusMap installed = installStatus;
    Kavrin::refreshInstallStatus (installed, account.home);
    const auto marks = Kavrin::marksForChoice (choice, installed);
    auto plan = Kavrin::planRemoval (marks, { account.home, account.uid, "" });
    auto present = Kavrin::checkAfterRemoval (plan).remaining;
    return { std::move (plan), std::move (present) };
}

bool isHomePath (const Kavrin::RemovalPlan& plan, const std::string& path)
{
    return std::find (plan.homePaths.begin(), plan.homePaths.end(), path) != plan.homePaths.end();
}

Json services (const Kavrin::RemovalPlan& plan)
{
    Json result = Json::array();
    if (plan.stopServices)
        for (const auto* list : Kavrin::servicePropertyLists)
            result.push_back (list);
    return result;
}

Json processes (const Kavrin::RemovalPlan& plan)
{
    return plan.stopServices ? Json::array ({ Kavrin::settingsProcess }) : Json::array();
}

Json pathsJson (const std::vector<std::string>& paths, const Kavrin::RemovalPlan& plan, const Account& account)
{
    Json result = Json::array();
    for (const auto& p : paths)
        result.push_back ({ { "path", p }, { "as", isHomePath (plan, p) ? account.name : std::string ("root") } });
    return result;
}

std::string asWhom (const Kavrin::RemovalPlan& plan, const std::string& path, const Account& account)
{
    return isHomePath (plan, path) ? " (as " + account.name + ")" : "";
}

void printServices (const Kavrin::RemovalPlan& plan, const char* verb)
{
    if (! plan.stopServices)
        return;
    for (const auto* list : Kavrin::servicePropertyLists)
        std::printf ("%s service %s\n", verb, list);
    std::printf ("%s process %s\n", verb, Kavrin::settingsProcess);
}

int plan (const Arguments& args, const Kavrin::ProductChoice& choice, const Account& account)
{
    const auto planned = planFor (choice, account);
    const auto& p = planned.plan;

    if (args.json)
    {
        std::cout << Json { { "products", args.products },
                            { "home", homeJson (account) },
                            { "services", services (p) },
                            { "processes", processes (p) },
                            { "remove", pathsJson (planned.present, p, account) },
                            { "receipts", p.receipts },
                            { "notes", notes (p, args) } }
                         .dump (2)
                  << '\n';
        return done;
    }

    printServices (p, "stop");
    for (const auto& path : planned.present)
        std::printf ("remove %s%s\n", path.c_str(), asWhom (p, path, account).c_str());
    for (const auto& receipt : p.receipts)
        std::printf ("forget receipt %s\n", receipt.c_str());
    for (const auto& note : notes (p, args))
        std::printf ("note: %s\n", note.c_str());
    if (planned.present.empty())
        std::printf ("nothing of these products is on disk\n");
    return done;
}

int remove (const Arguments& args, const Kavrin::ProductChoice& choice, const Account& account)
{
    if (::geteuid() != 0)
    {
        std::cerr << "kavrin-uninstall: remove must run as root (for example with sudo); nothing was removed\n";
        return needsRoot;
    }

    if (Kavrin::proToolsRunning (Kavrin::runShellCommand (Kavrin::proToolsQuery)))
    {
        if (args.json)
            std::cout << Json { { "exitCode", proToolsIsRunning }, { "error", "Pro Tools is running" } }.dump (2) << '\n';
        std::cerr << "kavrin-uninstall: Pro Tools is running: quit it first; nothing was removed\n";
        return proToolsIsRunning;
    }

    const auto planned = planFor (choice, account);
    const auto& p = planned.plan;

    // The window's shell text, run by root directly: no runner, no prompt.
    const auto output = Kavrin::runShellCommand ("exec 2>&1;" + Kavrin::removalShellText (p, Kavrin::PathQuoting::plainShell));
    const auto check = Kavrin::checkAfterRemoval (p);

    std::vector<std::string> removed;
    for (const auto& path : planned.present)
        if (std::find (check.remaining.begin(), check.remaining.end(), path) == check.remaining.end()
            && std::find (check.unchecked.begin(), check.unchecked.end(), path) == check.unchecked.end())
            removed.push_back (path);

    const int code = check.remaining.empty() && check.unchecked.empty() ? done : leftovers;

    if (args.json)
    {
        std::cout << Json { { "exitCode", code },
                            { "products", args.products },
                            { "home", homeJson (account) },
                            { "services", services (p) },
                            { "processes", processes (p) },
                            { "removed", pathsJson (removed, p, account) },
                            { "remaining", check.remaining },
                            { "unchecked", check.unchecked },
                            { "receipts", p.receipts },
                            { "notes", notes (p, args) },
                            { "output", output } }
                         .dump (2)
                  << '\n';
        return code;
    }

    printServices (p, "stopped");
    for (const auto& path : removed)
        std::printf ("removed %s%s\n", path.c_str(), asWhom (p, path, account).c_str());
    for (const auto& receipt : p.receipts)
        std::printf ("forgot receipt %s\n", receipt.c_str());
    for (const auto& path : check.remaining)
        std::printf ("still on disk %s\n", path.c_str());
    for (const auto& path : check.unchecked)
        std::printf ("could not check %s\n", path.c_str());
    for (const auto& note : notes (p, args))
        std::printf ("note: %s\n", note.c_str());
    std::printf ("%s: %zu removed, %zu still on disk, %zu could not be checked\n", code == done ? "done" : "incomplete",
                 removed.size(), check.remaining.size(), check.unchecked.size());
    return code;
}

std::optional<Arguments> parse (int argc, char** argv, std::string& error)
{
    Arguments args;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--json")
            args.json = true;
        else if (arg == "--user")
        {
            if (++i >= argc)
            {
                error = "--user needs an account name";
                return std::nullopt;
            }
            args.user = argv[i];
        }
        else if (arg.rfind ("-", 0) == 0)
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else if (args.command.empty())
            args.command = arg;
        else
            args.products.push_back (arg);
    }

    if (args.command != "list" && args.command != "plan" && args.command != "remove")
    {
        error = args.command.empty() ? "no command given" : "unknown command " + args.command;
        return std::nullopt;
    }
    if (args.command == "list" && ! args.products.empty())
    {
        error = "list takes no product";
        return std::nullopt;
    }
    if (args.command != "list" && args.products.empty())
    {
        error = args.command + " needs at least one product: " + Kavrin::validProductNames();
        return std::nullopt;
    }
    return args;
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--help" || std::string (argv[i]) == "-h")
        {
            std::cout << usageText;
            return done;
        }
    }

    std::string error;
    const auto args = parse (argc, argv, error);
    if (! args)
        return usageError (error);

    std::string unknown;
    const auto choice = Kavrin::chooseProducts (args->products, unknown);
    if (! choice)
        return usageError ("no product named '" + unknown + "'; the products are " + Kavrin::validProductNames());

    std::optional<Account> user;
    if (args->user)
    {
        user = accountNamed (*args->user);
        if (! user)
            return usageError ("no account named '" + *args->user + "'");
    }

    try
    {
        const auto account = homeAccount (*args, user);
        if (args->command == "list")
            return list (*args, account);
        if (args->command == "plan")
            return plan (*args, *choice, account);
        return remove (*args, *choice, account);
    }
    catch (const std::exception& e)
    {
        std::cerr << "kavrin-uninstall: " << e.what() << '\n';
        return failure;
    }
}
