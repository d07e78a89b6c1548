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

/** The arguments, or the reason they are not usable (exit 64). `jsonWanted` says whether the
    caller asked for JSON, so that even bad usage answers in a document; `command` is the command
    word once recognised, bad usage or not, so that the document can name it. */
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

extern const char* const usageText;
} // namespace Console
