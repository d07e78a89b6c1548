#pragma once

#include "Accounts.h"
#include "ProcessTable.h"
#include "RemovalCommand.h"
#include "RemovalPlan.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Console
{
using Json = nlohmann::ordered_json;

enum ExitCode : int
{
    done = 0,
    failure = 1,
    leftovers = 2,
    proToolsRefusal = 3,
    badUsage = 64,
    needsRoot = 77
};

/** One path of the plan and what became of it: "present" or "absent" in a plan; "removed",
    "absent", "still on disk", "could not be checked" or "refused" after a removal. */
struct PathOutcome
{
    std::string path, as, outcome;
};

/** Everything plan and remove say, in the order the removal handles it. */
struct Report
{
    std::string command;
    int exitCode = done;
    std::vector<std::string> products;
    std::vector<Account> homes;
    Kavrin::ProcessPresence proTools = Kavrin::ProcessPresence::absent;
    Kavrin::RemovalPlan plan;
    std::vector<Kavrin::StepResult> results; ///< empty for a plan
    std::vector<PathOutcome> paths;
    std::vector<std::string> notes, warnings;
    bool nothingToDo = false;
    bool appManagementBlocked = false;
    std::optional<std::string> log; ///< where remove wrote its line, if it did
};

/** The documents, one per outcome; each carries the exit code. */
Json reportDocument (const Report& report);
Json listDocument (const std::vector<Account>& homes, const Json& products, const std::vector<std::string>& notes);
Json errorDocument (const std::string& command, int exitCode, const std::string& error);

/** Writes a document to standard output; bytes that are not UTF-8 are replaced. Never throws. */
void writeDocument (const Json& document);

/** The report for people: results on standard output, notes and warnings on standard error. */
void writeReportText (const Report& report);

/** What a step does, in words: "stop service …", "remove in …", "forget receipt …". */
std::string stepWords (const Kavrin::RemovalStep& step, const std::vector<Account>& homes);

/** The name of the account with this uid, among the homes, or "#uid"; "root" for 0. */
std::string accountName (uid_t uid, const std::vector<Account>& homes);
} // namespace Console
