// kavrin-uninstall: the window's catalogue and rules from a terminal, for deployment tools that run
// scripts as root and read exit codes, and for support staff asking what is installed.

#include "Accounts.h"
#include "Arguments.h"
#include "Commands.h"
#include "Report.h"
#include "Wording.h"

int main (int argc, char** argv)
{
    using namespace Console;

    const std::vector<std::string> words (argv + 1, argv + argc);
    const auto parsed = parseArguments (words);
    const auto& command = parsed.command;

    const auto usageError = [&] (const std::string& message) {
        if (parsed.jsonWanted)
            writeDocument (errorDocument (command, badUsage, message));
        writeUsageError (message);
        return (int) badUsage;
    };

    if (! parsed.arguments)
        return usageError (parsed.error);

    const auto& args = *parsed.arguments;
    if (args.help)
    {
        if (args.json)
            writeDocument (helpDocument (usageText()));
        else
            writeText (usageText());
        return done;
    }
    if (args.version)
    {
        if (args.json)
            writeDocument (versionDocument());
        else
            writeText (KAVRIN_VERSION "\n");
        return done;
    }
    if (args.user && ! accountNamed (*args.user))
        return usageError ("no account named '" + Kavrin::escapeControlCharacters (*args.user) + "'");

    // The rules of the system this runs on, chosen once here and handed to everything below.
    const auto& rules = Kavrin::buildRules();
    try
    {
        if (args.command == "list")
            return runList (args, rules);
        if (args.command == "plan")
            return runPlan (args, rules);
        return runRemove (args, words, rules);
    }
    catch (const std::exception& e)
    {
        if (args.json)
            writeDocument (errorDocument (command, failure, e.what()));
        writeError (e.what());
        return failure;
    }
}
