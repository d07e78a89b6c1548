#pragma once

#include "Accounts.h"
#include "PathSize.h"
#include "ProcessTable.h"
#include "RemovalPlan.h"
#include "Removal.h"
#include "RemovalRun.h"

#include "JsonText.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Console
{
using Kavrin::Json;

enum ExitCode : int
{
    done = 0,
    failure = 1,
    leftovers = 2,
    proToolsRefusal = 3,
    badUsage = 64,
    needsRoot = 77
};

using Kavrin::KeptList;
using Kavrin::PlannedPath;
using Kavrin::TakenWith;

/** What a path is, or became. */
enum class Outcome
{
    present, ///< in a plan: there, to be removed
    absent, ///< not there, before and after
    removed,
    stillOnDisk,
    couldNotBeChecked,
    refused
};

/** "present", "absent", "removed", "still on disk", "could not be checked", "refused". */
const char* outcomeWord (Outcome outcome);

struct PathOutcome
{
    std::string path, as;
    Outcome outcome;
    std::string reason; ///< why it was refused
    std::string remedy = {}; ///< what the administrator can do about it
    std::vector<TakenWith> withIt = {};
    const Kavrin::PathSize* size = nullptr; ///< as measured before root's run; none when not measured
    std::string goesWith = {}; ///< the planned folder it goes with, when both go (or went): counted once, with it
    bool earlierRelease = false; ///< an earlier release's entry, which every run removes
    const Kavrin::LinkAbove* link = nullptr; ///< refused for a link above it: which, and where it leads
    std::string real = {}; ///< its real place, behind links an administrator made; "" when as written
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
    std::vector<PlannedPath> planned;
    std::vector<KeptList> keptLists;
    std::vector<std::pair<std::string, PathList>> receiptsOnly; ///< named products with nothing but receipts to forget
    std::optional<Kavrin::RemovalResult> removal; ///< what remove did; none for a plan
    std::vector<std::string> notes, warnings;
    std::vector<std::string> refusedHomes; ///< the homes asked for that take no part, named for the summary
    std::vector<Kavrin::StrandedEntry> stranded = {}; ///< entries earlier runs left in root's step folders
    bool nothingToDo = false;
    std::optional<std::string> log; ///< where remove wrote its line, if it did
    std::vector<Kavrin::PathSize> sizes; ///< one per planned path, measured before root's run; empty: not measured
    bool stepsShown = false; ///< each step's line went out as root's shell reported it (Progress)

    /** The planned paths' bytes, each file counted once; with `onlyRemoved`, of the paths found gone. */
    unsigned long long bytesOnce (bool onlyRemoved) const;
    /** Whether some folder of a measured path could not be read, so that the sizes are at least so. */
    bool sizesIncomplete() const;

    /** Each planned path with what it is now: as planned, or after the removal. */
    std::vector<PathOutcome> outcomes() const;

    /** What the administrator can do about what is left: one sentence per kind of refusal or
        leftover, and for failed steps. */
    std::vector<std::string> remedies() const;

    /** Where root's own line for a step and the check disagree about one of its paths. */
    std::vector<std::string> disagreements() const;
};

/** Root's step lines in text mode, as they come: each step's own line ("remove in FOLDER: ok"),
    in the order root's shell reports them, and a note on what a step that has said nothing for a
    few seconds waits for. Outcomes still come from the check afterwards. */
class Progress
{
public:
    Progress (const Kavrin::RemovalPlan& plan, std::vector<Account> homes, unsigned stepTimeLimit);

    /** A line of root's shell. */
    void heard (const std::string& line);
    /** Nothing came for a while. */
    void quiet();

private:
    Kavrin::RemovalPlan plan; ///< a copy: the conductor takes the preparation it came from
    std::vector<Account> homes;
    unsigned limit;
    std::size_t running = 0; ///< the step root's shell is at
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    long toldAt = 0; ///< seconds into the running step when its last note went out
};

/** The size of each planned path that the plan found present, in order (measured before root's
    shell runs); a path not present is not measured. */
std::vector<Kavrin::PathSize> sizesOf (const std::vector<PlannedPath>& planned);

/** What a plan or a removal ends with: 2 when a home asked for took no part or an entry is kept
    unproven (the plan is short of it, as the removal would be) or, after a removal, when anything
    asked for remains, a step failed or did not run, an entry stays in a step folder, or the
    uninstaller stayed though `uninstallerAskedFor`; otherwise 0. */
int exitCodeOf (const Report& report, bool uninstallerAskedFor);

/** The name of the account with this uid, among the homes, or "#uid"; "root" for 0. */
std::string accountName (uid_t uid, const std::vector<Account>& homes);

/** The name of the account whose home this is, among the homes, or the home itself. */
std::string accountOfHome (const std::string& home, const std::vector<Account>& homes);

/** The documents, one per outcome; each carries the exit code. */
Json reportDocument (const Report& report);
Json listDocument (const std::vector<Account>& homes, const Json& products, const std::vector<std::string>& notes,
                   const std::vector<std::string>& warnings, const std::vector<std::string>& refusedHomes);
Json errorDocument (const std::string& command, int exitCode, const std::string& error);

// Every line the program writes goes through the functions below.

/** A document as JSON text: JsonText.h. */
using Kavrin::documentText;

/** Writes a document to standard output; bytes that are not UTF-8 are replaced. Never throws. */
void writeDocument (const Json& document);

/** The report for people: results on standard output, notes and warnings on standard error. */
void writeReportText (const Report& report);

/** The list for people, from the list document's products, then its notes. */
void writeListText (const Json& products, const std::vector<std::string>& notes, const std::vector<std::string>& warnings);

/** Text as it stands (the usage, the version) on standard output. */
void writeText (const std::string& text);

/** Says once on standard error that the report could not be written whole (a reader that went
    away, a full disk); the exit code stays as decided. */
void reportWriteErrors();

/** "kavrin-uninstall: MESSAGE" on standard error. */
void writeError (const std::string& message);

/** The same, and where to find the usage. */
void writeUsageError (const std::string& message);

/** What --help and --version answer with --json: the usage as it prints, or the version alone. */
Json helpDocument (const std::string& usage);
Json versionDocument();
} // namespace Console
