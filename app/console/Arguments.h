#pragma once

#include "ProductChoice.h"
#include "RootShell.h"

#include <optional>
#include <string>
#include <vector>

namespace Console
{
/** What the command line asks for. */
struct Arguments
{
    std::string command; ///< "list", "plan" or "remove"; "" with --help or --version
    std::vector<std::string> products; ///< as given
    Kavrin::ProductChoice choice;
    std::optional<std::string> user; ///< --user NAME
    bool allUsers = false; ///< --all-users
    bool json = false;
    bool removeUninstaller = false;
    unsigned stepTimeLimit = Kavrin::defaultAccountStepLimit; ///< --step-time-limit SECONDS
    bool help = false;
    bool version = false;
};

/** The commands, one bit each, so that an option can name those it applies to. --help and
    --version act as commands of their own: whichever comes first decides. */
enum CommandBit : unsigned
{
    listBit = 1,
    planBit = 2,
    removeBit = 4,
    helpBit = 8,
    versionBit = 16
};

struct CommandWord
{
    const char* word; ///< "list", or the option that stands for it ("--help")
    CommandBit bit;
    bool takesProducts;
    const char* help; ///< for the usage; none for --help and --version, whose options say it
};

/** One option, as the parser reads it and the usage shows it. */
struct Option
{
    const char* name; ///< "--user"
    const char* shortName; ///< "-h", or nullptr
    const char* valueName; ///< "NAME" for an option that takes a value, nullptr for a flag
    unsigned commands; ///< CommandBits of the commands it applies to
    const char* excludes; ///< an option it cannot go with (shown as "[A | B]"), or nullptr
    std::string help;
    bool Arguments::*flag; ///< what a flag sets
    /** Takes an option's value ("" when none was given): says what is wrong with it, or "". */
    std::string (*take) (Arguments&, const std::string& value);
};

/** The commands and the options, in the order the usage shows them. */
const std::vector<CommandWord>& commandWords();
const std::vector<Option>& options();

/** The arguments, or the reason they are not usable (exit 64). `jsonWanted` says whether the
    caller asked for JSON, so that even bad usage answers in a document; `command` is the command
    word once recognised, bad usage or not, so that the document can name it. Whatever the user
    typed is escaped in `error`, so that it cannot add a line. */
struct ParsedArguments
{
    std::optional<Arguments> arguments;
    std::string error;
    std::string command;
    bool jsonWanted = false;
};

ParsedArguments parseArguments (const std::vector<std::string>& words);

/** The products chosen, by their canonical short names ("all" for all), in catalogue order. */
std::vector<std::string> canonicalProducts (const Kavrin::ProductChoice& choice);

/** What --help prints, made from the tables above. */
const std::string& usageText();
} // namespace Console
