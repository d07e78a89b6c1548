#include "Report.h"

#include "PathText.h"
#include "Wording.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unistd.h>

namespace Console
{
namespace
{
using Step = Kavrin::RemovalStep;

const char* proToolsWord (Kavrin::ProcessPresence presence)
{
    switch (presence)
    {
        case Kavrin::ProcessPresence::running: return "running";
        case Kavrin::ProcessPresence::unknown: return "unknown";
        case Kavrin::ProcessPresence::absent: break;
    }
    return "not running";
}

Json homesJson (const std::vector<Account>& homes)
{
    Json result = Json::array();
    for (const auto& a : homes)
        result.push_back ({ { "user", a.name },
                            { "uid", a.uid },
                            { "home", a.givenHome.empty() ? Json() : Json (a.givenHome) },
                            { "usable", a.usable() } });
    return result;
}

// The status of step i: "planned" in a plan, the shell's word after a removal.
Json statusOf (const Report& report, std::size_t i, Json object)
{
    if (! report.removal)
    {
        object["status"] = "planned";
        return object;
    }
    const auto& r = report.removal->steps[i];
    object["status"] = Kavrin::statusName (r.status);
    if (r.status == Kavrin::StepResult::Status::failed)
        object["error"] = r.error;
    return object;
}

// A step's line: "stop service …", "forget receipt … (earlier release)", with root's word after
// it once there is one.
std::string stepLine (const Step& step, const std::vector<Account>& homes, const Kavrin::StepResult* result)
{
    auto line = Kavrin::stepWords (step, accountName (step.account, homes));
    if (step.kind == Step::Kind::forgetReceipt && Kavrin::isEarlierReleaseReceipt (step.target))
        line += " (earlier release)";
    // Each entry where names prove nothing is a step of its own: say which.
    if (step.byIdentity && step.paths.size() == 1)
        line += " (" + Kavrin::escapeControlCharacters (step.paths.front().substr (step.paths.front().rfind ('/') + 1)) + ")";
    if (result != nullptr)
        line += std::string (": ") + Kavrin::statusName (result->status)
                + (result->error.empty() ? "" : ": " + Kavrin::escapeControlCharacters (result->error));
    return line;
}

std::string statusLine (const Report& report, std::size_t i)
{
    return stepLine (report.plan.steps[i], report.homes, report.removal ? &report.removal->steps[i] : nullptr);
}

bool contains (const std::vector<std::string>& paths, const std::string& path)
{
    return std::find (paths.begin(), paths.end(), path) != paths.end();
}

// The first error met while writing to standard output, for reportWriteErrors.
int outputError = 0;

// Every piece goes out whole, at once, in the order written: deployment tools capture both streams
// into one file, where a buffered stream would let the other's lines land inside its own.
void writeWhole (int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();)
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (fd == STDOUT_FILENO && outputError == 0)
                outputError = n < 0 ? errno : EIO;
            return;
        }
        done += (std::size_t) n;
    }
}

void writeLine (std::FILE* stream, const std::string& line)
{
    writeWhole (stream == stderr ? STDERR_FILENO : STDOUT_FILENO, line + "\n");
}
} // namespace

std::string accountOfHome (const std::string& home, const std::vector<Account>& homes)
{
    for (const auto& a : homes)
        if (a.home == home)
            return a.name;
    return home;
}

int exitCodeOf (const Report& report, bool uninstallerAskedFor)
{
    const bool uninstallerStayed = uninstallerAskedFor && ! report.plan.bundleLeftOut.empty();
    const bool left = report.removal && (Kavrin::consoleLeftSomething (*report.removal) || uninstallerStayed || ! report.stranded.empty());
    return left || ! report.refusedHomes.empty() || ! report.plan.unproven.empty() ? leftovers : done;
}

std::string accountName (uid_t uid, const std::vector<Account>& homes)
{
    if (uid == 0)
        return "root";
    for (const auto& a : homes)
        if (a.uid == uid)
            return a.name;
    return "#" + std::to_string (uid);
}

const char* outcomeWord (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::present: return "present";
        case Outcome::absent: return "absent";
        case Outcome::removed: return "removed";
        case Outcome::stillOnDisk: return "still on disk";
        case Outcome::couldNotBeChecked: return "could not be checked";
        case Outcome::refused: break;
    }
    return "refused";
}

std::vector<PathOutcome> Report::outcomes() const
{
    std::vector<PathOutcome> result;
    for (const auto& p : planned)
    {
        auto outcome = p.present ? Outcome::present : Outcome::absent;
        if (const auto* kept = plan.unprovenAt (p.path); kept != nullptr && ! removal)
        {
            result.push_back ({ p.path, accountName (p.remover, homes), Outcome::refused, Kavrin::unprovenReason (kept->why),
                                Kavrin::remedyFor ({ Kavrin::Refusal::Kind::unproven, kept->why }), p.withIt });
            continue;
        }
        if (removal)
        {
            const auto& check = removal->check;
            if (contains (check.refused, p.path))
            {
                const auto why = check.reasonFor (p.path);
                result.push_back ({ p.path, accountName (p.remover, homes), Outcome::refused, Kavrin::reasonText (why), Kavrin::remedyFor (why), p.withIt });
                if (const auto link = check.linksAbove.find (p.path); link != check.linksAbove.end())
                    result.back().link = &link->second;
                continue;
            }
            if (contains (check.remaining, p.path))
                outcome = Outcome::stillOnDisk;
            else if (contains (check.unchecked, p.path))
                outcome = Outcome::couldNotBeChecked;
            else
                outcome = p.present ? Outcome::removed : Outcome::absent;
        }
        result.push_back ({ p.path, accountName (p.remover, homes), outcome, {}, {}, p.withIt });
    }
    for (std::size_t i = 0; i < result.size() && i < sizes.size(); ++i)
        if (sizes[i].measured)
            result[i].size = &sizes[i];
    // Refused for a link, the link names where it leads now.
    for (std::size_t i = 0; i < result.size(); ++i)
        if (result[i].link == nullptr)
            result[i].real = planned[i].real;

    // What lies inside a folder that goes (or went) goes with it: said below it, counted once. The
    // outermost such folder, found by the path's own folders.
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < result.size(); ++i)
        at.emplace (result[i].path, i);
    for (std::size_t i = 0; i < result.size(); ++i)
    {
        result[i].earlierRelease = planned[i].earlierRelease;
        auto& p = result[i];
        if (p.outcome != Outcome::present && p.outcome != Outcome::removed)
            continue;
        for (auto slash = p.path.find ('/', 1); slash != std::string::npos; slash = p.path.find ('/', slash + 1))
        {
            const auto folder = at.find (p.path.substr (0, slash));
            if (folder != at.end() && result[folder->second].outcome == p.outcome)
            {
                p.goesWith = folder->first;
                break;
            }
        }
    }
    return result;
}

std::vector<std::string> Report::remedies() const
{
    std::vector<std::string> said;
    if (! removal)
        return said;
    const auto all = outcomes();
    const auto count = [&all] (Outcome outcome, const std::string& reason) {
        return (std::size_t) std::count_if (all.begin(), all.end(),
                                            [&] (const auto& p) { return p.outcome == outcome && (reason.empty() || p.reason == reason); });
    };
    std::vector<const PathOutcome*> reasons;
    for (const auto& p : all)
        if (p.outcome == Outcome::refused
            && std::none_of (reasons.begin(), reasons.end(), [&p] (const auto* r) { return r->reason == p.reason; }))
            reasons.push_back (&p);
    for (const auto* r : reasons)
        said.push_back (Kavrin::leftWithRemedyText (count (Outcome::refused, r->reason), "refused (" + r->reason + ")", r->remedy));
    if (const auto n = count (Outcome::stillOnDisk, {}); n > 0)
        said.push_back (Kavrin::leftWithRemedyText (n, outcomeWord (Outcome::stillOnDisk), Kavrin::stillOnDiskRemedy));
    if (const auto n = count (Outcome::couldNotBeChecked, {}); n > 0)
        said.push_back (Kavrin::leftWithRemedyText (n, outcomeWord (Outcome::couldNotBeChecked), Kavrin::uncheckedRemedy));

    const auto& steps = removal->steps;
    const auto failed = (std::size_t) std::count_if (steps.begin(), steps.end(), [] (const auto& r) { return r.status == Kavrin::StepResult::Status::failed; });
    const bool timedOut = std::any_of (steps.begin(), steps.end(), [] (const auto& r) { return r.error.rfind ("timed out after ", 0) == 0; });
    if (failed > 0)
        said.push_back (Kavrin::leftWithRemedyText (failed, failed == 1 ? "step failed" : "steps failed",
                                                    timedOut ? std::string (Kavrin::failedStepRemedy) + " " + Kavrin::timedOutRemedy : Kavrin::failedStepRemedy));
    return said;
}

std::vector<std::string> Report::disagreements() const
{
    std::vector<std::string> said;
    if (! removal)
        return said;
    using Status = Kavrin::StepResult::Status;
    std::unordered_map<std::string, Outcome> found;
    for (const auto& p : outcomes())
        found.emplace (p.path, p.outcome);
    for (std::size_t i = 0; i < plan.steps.size() && i < removal->steps.size(); ++i)
    {
        const auto status = removal->steps[i].status;
        const bool saidGone = status == Status::ok || status == Status::nothingToDo;
        if (status == Status::refused)
            continue; // the check takes root's refusal as it is
        for (const auto& path : plan.steps[i].paths)
        {
            const auto f = found.find (path);
            if (f == found.end())
                continue;
            const bool left = f->second == Outcome::stillOnDisk || f->second == Outcome::couldNotBeChecked;
            if ((saidGone && left) || (! saidGone && f->second == Outcome::removed))
                said.push_back (Kavrin::disagreementText (Kavrin::stepWords (plan.steps[i], accountName (plan.steps[i].account, homes)),
                                                          Kavrin::statusName (status), path, outcomeWord (f->second)));
        }
    }
    return said;
}

Progress::Progress (const Kavrin::RemovalPlan& p, std::vector<Account> h, unsigned stepTimeLimit)
    : plan (p), homes (std::move (h)), limit (stepTimeLimit)
{
}

void Progress::heard (const std::string& line)
{
    const auto results = Kavrin::readStepResults (line, plan.steps.size());
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].status != Kavrin::StepResult::Status::notRun)
        {
            writeLine (stdout, stepLine (plan.steps[i], homes, &results[i]));
            running = i + 1;
            since = std::chrono::steady_clock::now();
            toldAt = 0;
        }
}

void Progress::quiet()
{
    if (running >= plan.steps.size())
        return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::steady_clock::now() - since).count();
    // After a few seconds, then every half minute.
    if (seconds < 3 || (toldAt != 0 && seconds < toldAt + 30))
        return;
    toldAt = seconds;
    const auto& step = plan.steps[running];
    writeLine (stderr, "note: " + Kavrin::waitingText (step, accountName (step.account, homes), (unsigned) seconds,
                                                       step.kind == Step::Kind::removeAsAccount ? limit : 0));
}

std::vector<Kavrin::PathSize> sizesOf (const std::vector<PlannedPath>& planned)
{
    std::vector<std::string> present;
    // Behind an administrator's links, measured at the real place: no link is followed on the way.
    for (const auto& p : planned)
        present.push_back (p.present ? (p.real.empty() ? p.path : p.real) : std::string());
    return Kavrin::measurePaths (present);
}

unsigned long long Report::bytesOnce (bool onlyRemoved) const
{
    std::vector<const Kavrin::PathSize*> counted;
    for (const auto& p : outcomes())
        if (p.size != nullptr && (! onlyRemoved || p.outcome == Outcome::removed))
            counted.push_back (p.size);
    return Kavrin::bytesOnce (counted);
}

bool Report::sizesIncomplete() const
{
    return std::any_of (sizes.begin(), sizes.end(), [] (const auto& s) { return ! s.unreadable.empty(); });
}

Json reportDocument (const Report& report)
{
    Json steps = Json::array(), services = Json::array(), processes = Json::array(), receipts = Json::array();

    for (std::size_t i = 0; i < report.plan.steps.size(); ++i)
    {
        const auto& step = report.plan.steps[i];
        Json object { { "kind", Kavrin::wordingOf (step.kind).kind } };
        if (! step.target.empty())
            object["target"] = step.target;
        if (! step.real.empty())
            object["real"] = step.real;
        const bool earlier = step.kind == Step::Kind::forgetReceipt && Kavrin::isEarlierReleaseReceipt (step.target);
        if (earlier)
            object["earlierRelease"] = true;
        if (step.kind == Step::Kind::removeInFolder || step.kind == Step::Kind::removeAsAccount)
        {
            object["as"] = accountName (step.account, report.homes);
            object["paths"] = step.paths;
        }
        steps.push_back (statusOf (report, i, object));

        if (step.kind == Step::Kind::stopService)
            services.push_back (statusOf (report, i, { { "plist", step.target } }));
        else if (step.kind == Step::Kind::stopProcess)
            processes.push_back (statusOf (report, i, { { "name", step.target } }));
        else if (step.kind == Step::Kind::forgetReceipt)
            receipts.push_back (statusOf (report, i, earlier ? Json { { "receipt", step.target }, { "earlierRelease", true } } : Json { { "receipt", step.target } }));
    }

    Json paths = Json::array();
    for (const auto& p : report.outcomes())
    {
        Json object { { "path", p.path }, { "as", p.as }, { "outcome", outcomeWord (p.outcome) } };
        if (p.outcome == Outcome::refused)
        {
            object["reason"] = p.reason;
            object["remedy"] = p.remedy;
        }
        if (! p.goesWith.empty())
            object["goesWith"] = p.goesWith;
        if (p.earlierRelease)
            object["earlierRelease"] = true;
        if (! p.real.empty())
            object["real"] = p.real;
        if (p.link != nullptr)
            object["link"] = { { "path", p.link->link }, { "leadsTo", p.link->leadsTo }, { "real", p.link->real.empty() ? Json() : Json (p.link->real) }, { "why", Kavrin::linkDoubtText (p.link->doubt) } };
        object["bytes"] = p.size != nullptr ? Json (p.size->bytes) : Json();
        if (p.size != nullptr && ! p.size->unreadable.empty())
        {
            object["unreadable"] = Json::array();
            for (const auto& u : p.size->unreadable)
                object["unreadable"].push_back ({ { "folder", u.folder }, { "error", u.why } });
        }
        if (! p.withIt.empty())
        {
            object["withIt"] = Json::array();
            for (const auto& w : p.withIt)
                object["withIt"].push_back ({ { "path", w.path }, { "product", w.product } });
        }
        paths.push_back (object);
    }

    Json keptLists = Json::array();
    for (const auto& k : report.keptLists)
        keptLists.push_back ({ { "list", k.list },
                               { "product", k.product },
                               { "entry", k.entry },
                               { "home", k.home.empty() ? Json() : Json (accountOfHome (k.home, report.homes)) } });

    Json kept = Json::array();
    for (const auto& k : report.plan.kept)
        kept.push_back ({ { "folder", k.folder }, { "holds", k.heldEntry }, { "product", k.product } });

    const bool blocked = report.removal && report.removal->appManagementBlocked;
    Json document { { "command", report.command },
                    { "version", KAVRIN_VERSION },
                    { "exitCode", report.exitCode },
                    { "products", report.products },
                    { "homes", homesJson (report.homes) },
                    { "proTools", proToolsWord (report.proTools) },
                    { "nothingToDo", report.nothingToDo },
                    { "services", services },
                    { "processes", processes },
                    { "paths", paths },
                    { "totalBytes", report.bytesOnce (false) },
                    { "receipts", receipts },
                    { "steps", steps },
                    { "kept", kept },
                    { "keptLists", keptLists },
                    { "leftOut", report.plan.homeEntriesLeftOut },
                    { "notes", report.notes },
                    { "warnings", report.warnings },
                    { "appManagement",
                      { { "blocked", blocked },
                        { "hint", blocked ? Json (Kavrin::appManagementHint) : Json() } } } };

    if (report.command == "remove")
    {
        document["bytesRemoved"] = report.bytesOnce (true);
        document["log"] = report.log ? Json (*report.log) : Json();
    }

    return document;
}

Json listDocument (const std::vector<Account>& homes, const Json& products, const std::vector<std::string>& notes,
                   const std::vector<std::string>& warnings, const std::vector<std::string>& refusedHomes)
{
    return { { "command", "list" }, { "version", KAVRIN_VERSION }, { "exitCode", done },   { "homes", homesJson (homes) },
             { "products", products }, { "notes", notes },     { "warnings", warnings }, { "refusedHomes", refusedHomes } };
}

Json errorDocument (const std::string& command, int exitCode, const std::string& error)
{
    return { { "command", command.empty() ? Json() : Json (command) },
             { "version", KAVRIN_VERSION },
             { "exitCode", exitCode },
             { "error", error } };
}

void writeDocument (const Json& document)
{
    try
    {
        writeText (documentText (document, 2) + "\n");
    }
    catch (const std::exception& e)
    {
        // The outcome is decided already; only its telling failed.
        writeError (std::string ("cannot write the JSON document: ") + e.what());
    }
}

void writeReportText (const Report& report)
{
    const bool removal = report.removal.has_value();
    const auto outcomes = report.outcomes();

    // Steps whose lines went out as they came: only those root's shell never reached are said here.
    for (std::size_t i = 0; i < report.plan.steps.size(); ++i)
    {
        const auto& step = report.plan.steps[i];
        if (report.stepsShown ? removal && report.removal->steps[i].status == Kavrin::StepResult::Status::notRun
                              : step.kind == Step::Kind::stopService || step.kind == Step::Kind::stopProcess)
            writeLine (stdout, statusLine (report, i));
    }

    // What goes with a folder that goes is said below it, once.
    std::map<std::string, std::vector<const PathOutcome*>> inside;
    for (const auto& p : outcomes)
        if (! p.goesWith.empty())
            inside[p.goesWith].push_back (&p);

    const auto sizeOf = [] (const Kavrin::PathSize& size) {
        return (size.unreadable.empty() ? "" : "at least ") + Kavrin::sizeText (size.bytes);
    };
    for (const auto& p : outcomes)
    {
        if (! p.goesWith.empty())
            continue;
        std::string about = p.size != nullptr ? sizeOf (*p.size) : std::string();
        if (p.earlierRelease)
            about += (about.empty() ? "" : ", ") + std::string ("earlier release");
        if (p.as != "root")
            about += (about.empty() ? "as " : ", as ") + p.as;
        const auto as = about.empty() ? std::string() : " (" + about + ")";
        // Behind an administrator's link: the path as written, then where root removes it.
        const auto path = Kavrin::escapeControlCharacters (p.path) + (p.real.empty() ? "" : ", really " + Kavrin::escapeControlCharacters (p.real));
        switch (p.outcome)
        {
            case Outcome::present: writeLine (stdout, "remove " + path + as); break;
            case Outcome::removed:
            case Outcome::stillOnDisk: writeLine (stdout, std::string (outcomeWord (p.outcome)) + " " + path + as); break;
            case Outcome::couldNotBeChecked: writeLine (stdout, "could not check " + path + as); break;
            case Outcome::refused:
                writeLine (stdout, "refused " + path + as + ": " + p.reason + (p.link != nullptr ? ": " + Kavrin::linkAboveText (*p.link) : ""));
                break;
            case Outcome::absent: break;
        }
        if (const auto with = inside.find (p.path); with != inside.end())
            for (const auto* w : with->second)
                writeLine (stdout, "    with it: " + Kavrin::escapeControlCharacters (w->path) + (w->earlierRelease ? " (earlier release)" : ""));
        if (p.outcome != Outcome::absent)
            for (const auto& w : p.withIt)
                writeLine (stdout, "    with it: " + Kavrin::escapeControlCharacters (w.path) + " (" + w.product + ")");
    }

    // Receipts, then the registrars, as root's shell ran them.
    for (std::size_t i = 0; i < report.plan.steps.size() && ! report.stepsShown; ++i)
        if (report.plan.steps[i].kind == Step::Kind::forgetReceipt || report.plan.steps[i].kind == Step::Kind::endProcess)
            writeLine (stdout, statusLine (report, i));

    for (const auto& note : report.notes)
        writeLine (stderr, "note: " + Kavrin::escapeControlCharacters (note));
    for (const auto& p : outcomes)
        if (p.size != nullptr)
            for (const auto& u : p.size->unreadable)
                writeLine (stderr, "note: " + Kavrin::escapeControlCharacters (Kavrin::unreadFolderText (p.path, u.folder, u.why)));
    for (const auto& warning : report.warnings)
        writeLine (stderr, "warning: " + Kavrin::escapeControlCharacters (warning));

    // The homes asked for that take no part are the reason a run is incomplete, said on its last line.
    std::string homesLeftOut;
    for (const auto& home : report.refusedHomes)
        homesLeftOut += (homesLeftOut.empty() ? "" : ", ") + Kavrin::escapeControlCharacters (home);

    if (report.nothingToDo)
    {
        writeLine (stdout, homesLeftOut.empty() ? "nothing to do" : "incomplete: " + homesLeftOut + " took no part");
        return;
    }

    // Each entry once: what went with a folder is counted with it.
    const auto count = [&outcomes] (Outcome outcome) {
        return std::count_if (outcomes.begin(), outcomes.end(), [outcome] (const auto& p) { return p.outcome == outcome && p.goesWith.empty(); });
    };

    const auto bytes = [&report] (bool onlyRemoved) {
        return " (" + std::string (report.sizesIncomplete() ? "at least " : "") + Kavrin::sizeText (report.bytesOnce (onlyRemoved)) + ")";
    };
    if (removal)
        writeLine (stdout, std::string (report.exitCode == done ? "done" : "incomplete") + ": " + std::to_string (count (Outcome::removed))
                               + " removed" + bytes (true) + ", " + std::to_string (count (Outcome::stillOnDisk)) + " still on disk, "
                               + std::to_string (count (Outcome::couldNotBeChecked)) + " could not be checked, "
                               + std::to_string (count (Outcome::refused)) + " refused"
                               + (homesLeftOut.empty() ? "" : "; " + homesLeftOut + " took no part"));
    else if (count (Outcome::present) == 0)
        writeLine (stdout, homesLeftOut.empty() ? "nothing of these products is on disk" : "incomplete: " + homesLeftOut + " cannot take part");
    else
        writeLine (stdout, std::string (homesLeftOut.empty() ? "planned" : "incomplete") + ": " + std::to_string (count (Outcome::present))
                               + " to remove" + bytes (false) + (homesLeftOut.empty() ? "" : "; " + homesLeftOut + " cannot take part"));
}

void writeListText (const Json& products, const std::vector<std::string>& notes, const std::vector<std::string>& warnings)
{
    for (const auto& product : products)
    {
        char line[256];
        std::snprintf (line, sizeof (line), "%-12s %-14s %s%s", product["name"].get<std::string>().c_str(),
                       product["installed"].get<bool>() ? "installed" : "not installed",
                       product["displayName"].get<std::string>().c_str(),
                       product["shownInWindow"].get<bool>() ? "" : " (not shown in the window)");
        writeLine (stdout, line);
        for (const auto& p : product["onDisk"])
            writeLine (stdout, "    " + Kavrin::escapeControlCharacters (p.get<std::string>()));
    }
    for (const auto& note : notes)
        writeLine (stderr, "note: " + Kavrin::escapeControlCharacters (note));
    for (const auto& warning : warnings)
        writeLine (stderr, "warning: " + Kavrin::escapeControlCharacters (warning));
}

void writeText (const std::string& text)
{
    writeWhole (STDOUT_FILENO, text);
}

void reportWriteErrors()
{
    if (outputError != 0)
        writeError (std::string ("the report could not be written whole: ") + std::strerror (outputError));
    outputError = 0;
}

void writeError (const std::string& message)
{
    writeLine (stderr, "kavrin-uninstall: " + message);
}

void writeUsageError (const std::string& message)
{
    writeError (message);
    writeLine (stderr, "(kavrin-uninstall --help shows the usage)");
}

Json helpDocument (const std::string& usage)
{
    return { { "command", "help" }, { "version", KAVRIN_VERSION }, { "exitCode", done }, { "usage", usage } };
}

Json versionDocument()
{
    return { { "command", "version" }, { "version", KAVRIN_VERSION }, { "exitCode", done } };
}
} // namespace Console
