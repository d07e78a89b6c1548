#include "Arguments.h"

#include "Wording.h"

#include <algorithm>
#include <sstream>

namespace Console
{
namespace
{
std::string takeUser (Arguments& args, const std::string& value)
{
    // No portable account name begins with "-": "--user=--json" names no account "--json".
    if (value.empty() || value[0] == '-')
        return "--user needs an account name";
    args.user = value;
    return {};
}

std::string takeStepTimeLimit (Arguments& args, const std::string& value)
{
    const bool digits = ! value.empty() && value.size() <= 5
                        && std::all_of (value.begin(), value.end(), [] (char c) { return c >= '0' && c <= '9'; });
    const auto seconds = digits ? std::stoul (value) : 0;
    if (seconds < 1 || seconds > 86400)
        return "--step-time-limit needs a number of seconds from 1 to 86400";
    args.stepTimeLimit = (unsigned) seconds;
    return {};
}

constexpr unsigned everyCommand = listBit | planBit | removeBit;

bool isCommandWord (const std::string& word)
{
    return ! word.empty() && word[0] != '-'
           && std::any_of (commandWords().begin(), commandWords().end(), [&word] (const CommandWord& c) { return word == c.word; });
}

const CommandWord* commandNamed (const std::string& word)
{
    for (const auto& c : commandWords())
        if (word == c.word)
            return &c;
    return nullptr;
}

const Option* optionNamed (const std::string& name)
{
    for (const auto& o : options())
        if (name == o.name || (o.shortName != nullptr && name == o.shortName))
            return &o;
    return nullptr;
}
} // namespace

const std::vector<CommandWord>& commandWords()
{
    // clang-format off
    static const std::vector<CommandWord> words {
        { "list", listBit, false,
          "the eight products, shown in the window or not, whether each is installed and which of its entries are on disk" },
        { "plan", planBit, true,
          "exactly what remove would do now, step by step, by the window's rules (shared files go with the last installed "
          "product that has them, files of earlier releases always go, the background services stop with the shared host "
          "files); changes nothing" },
        { "remove", removeBit, true,
          "carries that out (as root only); refuses while a process named \"Pro Tools\" runs or when the process list cannot "
          "be read; then checks the disk again, and appends one line to /Library/Logs/Kavrin-360 Uninstall.log" },
        { "--help", helpBit, false, nullptr },
        { "--version", versionBit, false, nullptr },
    };
    // clang-format on
    return words;
}

const std::vector<Option>& options()
{
    // clang-format off
    static const std::vector<Option> table {
        { "--user", nullptr, "NAME", everyCommand, nullptr,
          "the account whose home folder takes part, removed with that account's rights",
          nullptr, takeUser },
        { "--all-users", nullptr, nullptr, everyCommand, "--user",
          "every person's account that has a home folder takes part, each with its own rights",
          &Arguments::allUsers, nullptr },
        { "--remove-uninstaller", nullptr, nullptr, planBit | removeBit, nullptr,
          "also remove the application bundle this program runs from",
          &Arguments::removeUninstaller, nullptr },
        { "--step-time-limit", nullptr, "SECONDS", removeBit, nullptr,
          "how long remove lets a step run with another account's rights (a home of that account's) before it stops it and "
          "goes on; " + std::to_string (Kavrin::defaultAccountStepLimit) + " by default",
          nullptr, takeStepTimeLimit },
        { "--json", nullptr, nullptr, everyCommand | helpBit | versionBit, nullptr,
          "one JSON document on standard output, for every outcome (errors, this text and the version included)",
          &Arguments::json, nullptr },
        { "--help", "-h", nullptr, helpBit, nullptr, "this text", &Arguments::help, nullptr },
        { "--version", "-V", nullptr, versionBit, nullptr, "the version, and nothing else", &Arguments::version, nullptr },
    };
    // clang-format on
    return table;
}

namespace
{
constexpr std::size_t usageWidth = 100;

/** `line`, then the tokens, broken into lines of at most usageWidth; later lines are indented.
    `spaced` puts a space between `line` and the first token. */
std::string wrapped (std::string line, const std::vector<std::string>& tokens, std::size_t indent, bool spaced = false)
{
    std::string text;
    bool lineHasToken = spaced;
    for (const auto& token : tokens)
    {
        if (lineHasToken && line.size() + 1 + token.size() > usageWidth)
        {
            text += line + "\n";
            line.assign (indent, ' ');
            lineHasToken = false;
        }
        line += (lineHasToken ? " " : "") + token;
        lineHasToken = true;
    }
    return text + line + "\n";
}

std::vector<std::string> wordsOf (const std::string& text)
{
    std::istringstream stream (text);
    std::vector<std::string> words;
    for (std::string w; stream >> w;)
        words.push_back (w);
    return words;
}

std::string paragraph (const std::string& text)
{
    return wrapped ("  ", wordsOf (text), 2);
}

/** "  LABEL    help text…", the text starting at `column`, or two spaces after a longer label. */
std::string entry (const std::string& label, const std::string& help, std::size_t column)
{
    auto first = "  " + label + "  ";
    if (first.size() < column)
        first.resize (column, ' ');
    return wrapped (first, wordsOf (help), column);
}

std::string synopsis (const CommandWord& command, const char* lead)
{
    std::vector<std::string> tokens;
    if (command.takesProducts)
        tokens.push_back ("PRODUCT...");
    for (const auto& o : options())
    {
        if ((o.commands & command.bit) == 0 || std::string (o.name) == command.word)
            continue;
        const auto shown = std::string (o.name) + (o.valueName != nullptr ? std::string (" ") + o.valueName : "");
        const auto partner = o.excludes == nullptr ? tokens.end()
                                                   : std::find_if (tokens.begin(), tokens.end(), [&o] (const std::string& t) {
                                                         return t.rfind (std::string ("[") + o.excludes + " ", 0) == 0
                                                                || t == std::string ("[") + o.excludes + "]";
                                                     });
        if (partner != tokens.end())
            partner->insert (partner->size() - 1, " | " + shown);
        else
            tokens.push_back ("[" + shown + "]");
    }
    const auto head = std::string (lead) + "kavrin-uninstall " + command.word;
    return wrapped (head, tokens, head.size() + 1, true);
}

std::string makeUsage()
{
    constexpr std::size_t commandColumn = 11, optionColumn = 18;

    std::string text;
    const char* lead = "usage: ";
    for (const auto& c : commandWords())
    {
        text += synopsis (c, lead);
        lead = "       ";
    }

    text += "\n";
    for (const auto& c : commandWords())
        if (c.help != nullptr)
            text += entry (c.word, c.help, commandColumn);

    text += "\n";
    text += entry ("PRODUCT",
                   "kps, klp2d, klp3d, kpksae, kqzsae, kqzsad, preferences, templates, a product's name as the window shows it "
                   "(any case), or all (every product, and the services' helper daemon)",
                   optionColumn);
    std::string valueForms;
    for (const auto& o : options())
    {
        auto label = std::string (o.name) + (o.valueName != nullptr ? std::string (" ") + o.valueName : "");
        if (o.shortName != nullptr)
            label += std::string (" | ") + o.shortName;
        text += entry (label, o.help, optionColumn);
        if (o.valueName != nullptr)
            valueForms += (valueForms.empty() ? "" : ", ") + std::string (o.name) + "=" + o.valueName;
    }

    text += "\n";
    text += paragraph ("Without --user or --all-users, remove touches no home folder, while list and plan look at the home of the "
                       "account that runs them (none when that is root, as for remove).");
    text += "\n";
    text += paragraph ("Options may come before, between or after the command and its products. An option's value is the next "
                       "word, or follows \"=\" in the same word ("
                       + valueForms
                       + "). After \"--\" every word is the command or a product, even one that begins with \"-\". An option "
                         "that the command does not take is bad usage (64), as is a value given to an option that takes none; "
                         "--help and --version take only --json.");
    text += R"(
exit codes:
  0   done, and nothing of what was to be removed remains (or nothing was to be done)
  1   the program itself failed
  2   done, but something remains: an entry on disk, refused or not checkable, a step that
      failed, or a home folder that could not take part (each is listed)
  3   Pro Tools is running, or the process list cannot be read: nothing was removed
  64  bad usage: an unknown command, product or option, or an option the command does not take
      (an unknown product name lists the valid ones)
  77  remove without root
)";
    return text;
}
} // namespace

const std::string& usageText()
{
    static const std::string text = makeUsage();
    return text;
}

ParsedArguments parseArguments (const std::vector<std::string>& words)
{
    using Kavrin::escapeControlCharacters;
    ParsedArguments parsed;

    // The first fault is the one told; reading goes on, so that its document can name the command.
    std::string fault;
    const auto complain = [&fault] (std::string error) {
        if (fault.empty())
            fault = std::move (error);
    };

    Arguments args;
    std::vector<const Option*> given;
    const CommandWord* mode = nullptr; // --help or --version, whichever came first
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        if (optionsEnded || word.empty() || word[0] != '-')
        {
            if (args.command.empty())
                args.command = word;
            else
                args.products.push_back (word);
            continue;
        }
        if (word == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Only a long option carries its value after "="; "-h=1" is no option at all.
        const auto equals = word.rfind ("--", 0) == 0 ? word.find ('=') : std::string::npos;
        const auto* option = optionNamed (word.substr (0, equals));
        if (option == nullptr)
        {
            complain ("unknown option " + escapeControlCharacters (word));
            continue;
        }

        std::string value;
        if (option->valueName == nullptr)
        {
            if (equals != std::string::npos)
            {
                complain (std::string (option->name) + " takes no value");
                continue;
            }
        }
        else
        {
            if (std::find (given.begin(), given.end(), option) != given.end())
                complain (std::string (option->name) + " is given more than once");
            // A next word that begins with "-" is the next option, not this one's value: "--user
            // --json" lacks a name, it does not name an account "--json".
            if (equals != std::string::npos)
                value = word.substr (equals + 1);
            else if (i + 1 < words.size() && words[i + 1].rfind ("-", 0) != 0)
                value = words[++i];
        }

        given.push_back (option);
        if (option == optionNamed ("--json"))
            parsed.jsonWanted = true;
        if (mode == nullptr)
            mode = commandNamed (option->name);
        if (option->take != nullptr)
            complain (option->take (args, value));
        else
            args.*option->flag = true;
    }

    if (isCommandWord (args.command))
        parsed.command = args.command;

    const auto fail = [&parsed] (std::string error) {
        parsed.error = std::move (error);
        return parsed;
    };
    if (! fault.empty())
        return fail (fault);

    // Every option that the command does not take is refused alike, the first given told.
    const auto optionNotFor = [&given] (const CommandWord& command) -> std::string {
        for (const auto* o : given)
            if ((o->commands & command.bit) == 0)
                return std::string (command.word) + " takes no " + o->name;
        return {};
    };

    if (mode != nullptr)
    {
        // Whichever of --help and --version came first answers, and refuses the other like any option.
        if (const auto refused = optionNotFor (*mode); ! refused.empty())
            return fail (refused);
        args.help = mode->bit == helpBit;
        args.version = mode->bit == versionBit;
        parsed.arguments = args;
        return parsed;
    }

    if (! isCommandWord (args.command))
        return fail (args.command.empty() ? "no command given" : "unknown command " + escapeControlCharacters (args.command));
    const auto& command = *commandNamed (args.command);

    for (const auto* o : given)
        if (o->excludes != nullptr && std::find (given.begin(), given.end(), optionNamed (o->excludes)) != given.end())
            return fail (std::string (o->excludes) + " and " + o->name + " exclude each other");
    if (! command.takesProducts && ! args.products.empty())
        return fail (args.command + " takes no product");
    if (const auto refused = optionNotFor (command); ! refused.empty())
        return fail (refused);
    if (command.takesProducts && args.products.empty())
        return fail (args.command + " needs at least one product: " + Kavrin::validProductNames());

    std::string unknown;
    const auto choice = Kavrin::chooseProducts (args.products, unknown);
    if (! choice)
        return fail ("no product named '" + escapeControlCharacters (unknown) + "'; the products are " + Kavrin::validProductNames());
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
