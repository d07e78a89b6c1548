#include "Arguments.h"

#include <algorithm>

namespace Console
{
const char* const usageText = R"(usage: kavrin-uninstall list [--user NAME | --all-users] [--json]
       kavrin-uninstall plan PRODUCT... [--user NAME | --all-users] [--remove-uninstaller] [--json]
       kavrin-uninstall remove PRODUCT... [--user NAME | --all-users] [--remove-uninstaller]
                               [--step-time-limit SECONDS] [--json]
       kavrin-uninstall --help [--json]
       kavrin-uninstall --version [--json]

  list     the eight products, shown in the window or not, whether each is installed and which
           of its entries are on disk
  plan     exactly what remove would do now, step by step, by the window's rules (shared files go
           with the last installed product that has them, files of earlier releases always go,
           the background services stop with the shared host files); changes nothing
  remove   carries that out (as root only); refuses while a process named "Pro Tools" runs or
           when the process list cannot be read; then checks the disk again, and appends one line
           to /Library/Logs/Kavrin-360 Uninstall.log

  PRODUCT  kps, klp2d, klp3d, kpksae, kqzsae, kqzsad, preferences, templates, a product's name as
           the window shows it (any case), or all (every product, and the services' helper daemon)
  --user NAME    the account whose home folder takes part, removed with that account's rights
  --all-users    every person's account that has a home folder takes part, each with its own rights
  --remove-uninstaller  also remove the application bundle this program runs from
  --step-time-limit SECONDS  how long remove lets a step run with another account's rights
                 (a home of that account's) before it stops it and goes on; 600 by default
  --json   one JSON document on standard output, for every outcome (errors, this text and the
           version included)
  --help         this text
  --version      the version, and nothing else

  Without --user or --all-users, remove touches no home folder, while list and plan look at the
  home of the account that runs them (none when that is root, as for remove).

exit codes:
  0   done, and nothing of what was to be removed remains (or nothing was to be done)
  1   the program itself failed
  2   done, but something remains: an entry on disk, refused or not checkable, a step that
      failed, or a home folder that could not take part (each is listed)
  3   Pro Tools is running, or the process list cannot be read: nothing was removed
  64  bad usage (an unknown product name lists the valid ones)
  77  remove without root
)";

namespace
{
bool isCommand (const std::string& word)
{
    return word == "list" || word == "plan" || word == "remove";
}
} // namespace

ParsedArguments parseArguments (const std::vector<std::string>& words)
{
    ParsedArguments parsed;
    parsed.jsonWanted = std::find (words.begin(), words.end(), "--json") != words.end();

    // The first fault is the one told; reading goes on, so that its document can name the command.
    std::string fault;
    const auto complain = [&fault] (std::string error) {
        if (fault.empty())
            fault = std::move (error);
    };

    Arguments args;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        if (word == "--json")
            args.json = true;
        else if (word == "--help" || word == "-h")
            args.help = true;
        else if (word == "--version")
            args.version = true;
        else if (word == "--all-users")
            args.allUsers = true;
        else if (word == "--remove-uninstaller")
            args.removeUninstaller = true;
        else if (word == "--step-time-limit")
        {
            const bool given = i + 1 < words.size();
            unsigned long seconds = 0;
            const auto& value = given ? words[i + 1] : word;
            const bool digits = given && ! value.empty() && value.size() <= 5
                                && std::all_of (value.begin(), value.end(), [] (char c) { return c >= '0' && c <= '9'; });
            if (digits)
                seconds = std::stoul (value);
            if (! digits || seconds < 1 || seconds > 86400)
                complain ("--step-time-limit needs a number of seconds from 1 to 86400");
            else
                args.stepTimeLimit = (unsigned) seconds;
            if (given && value.rfind ("-", 0) != 0)
                ++i;
        }
        else if (word == "--user")
        {
            // A word that begins with "-" is the next option, not a name (no portable account name
            // begins with one): "--user --json" lacks a name, it does not name an account "--json".
            const bool followed = i + 1 < words.size() && words[i + 1].rfind ("-", 0) != 0;
            if (args.user)
                complain ("--user is given more than once");
            if (! followed || words[i + 1].empty())
                complain ("--user needs an account name");
            if (followed)
                args.user = words[++i];
        }
        else if (word.rfind ("-", 0) == 0)
            complain ("unknown option " + word);
        else if (args.command.empty())
            args.command = word;
        else
            args.products.push_back (word);
    }

    if (isCommand (args.command))
        parsed.command = args.command;

    const auto fail = [&parsed] (std::string error) {
        parsed.error = std::move (error);
        return parsed;
    };
    if (! fault.empty())
        return fail (fault);

    if (args.help || args.version)
    {
        parsed.arguments = args;
        return parsed;
    }

    if (! isCommand (args.command))
        return fail (args.command.empty() ? "no command given" : "unknown command " + args.command);
    if (args.user && args.allUsers)
        return fail ("--user and --all-users exclude each other");
    if (args.command == "list" && ! args.products.empty())
        return fail ("list takes no product");
    if (args.command == "list" && args.removeUninstaller)
        return fail ("list takes no --remove-uninstaller");
    if (args.command != "list" && args.products.empty())
        return fail (args.command + " needs at least one product: " + Kavrin::validProductNames());

    std::string unknown;
    const auto choice = Kavrin::chooseProducts (args.products, unknown);
    if (! choice)
        return fail ("no product named '" + unknown + "'; the products are " + Kavrin::validProductNames());
    args.choice = *choice;

    parsed.arguments = args;
    return parsed;
}

std::vector<std::string> canonicalProducts (const Kavrin::ProductChoice& choice)
{
    if (choice.all)
        return { "all" };

    std::vector<std::string> names;
    for (std::size_t i = 0; i < Kavrin::numProducts; ++i)
        if (choice.chosen[i])
            names.push_back (Kavrin::catalogueProducts()[i].shortName);
    return names;
}
} // namespace Console
