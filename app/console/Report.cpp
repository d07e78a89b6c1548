#include "Report.h"

#include "UninstallReport.h"

#include <cstdio>
#include <iostream>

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

const char* kindWord (Step::Kind kind)
{
    switch (kind)
    {
        case Step::Kind::stopService: return "stopService";
        case Step::Kind::stopProcess: return "stopProcess";
        case Step::Kind::removeInFolder: return "removeInFolder";
        case Step::Kind::removeAsAccount: return "removeAsAccount";
        case Step::Kind::forgetReceipt: return "forgetReceipt";
    }
    return "";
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
    if (report.results.empty())
    {
        object["status"] = "planned";
        return object;
    }
    object["status"] = Kavrin::statusName (report.results[i].status);
    if (report.results[i].status == Kavrin::StepResult::Status::failed)
        object["error"] = report.results[i].error;
    return object;
}

std::string statusText (const Report& report, std::size_t i)
{
    if (report.results.empty())
        return {};
    const auto& r = report.results[i];
    return std::string (": ") + Kavrin::statusName (r.status) + (r.error.empty() ? "" : ": " + Kavrin::escapeControlCharacters (r.error));
}
} // namespace

std::string accountName (uid_t uid, const std::vector<Account>& homes)
{
    if (uid == 0)
        return "root";
    for (const auto& a : homes)
        if (a.uid == uid)
            return a.name;
    return "#" + std::to_string (uid);
}

std::string stepWords (const Step& step, const std::vector<Account>& homes)
{
    switch (step.kind)
    {
        case Step::Kind::stopService: return "stop service " + Kavrin::escapeControlCharacters (step.target);
        case Step::Kind::stopProcess: return "stop process " + Kavrin::escapeControlCharacters (step.target);
        case Step::Kind::removeInFolder: return "remove in " + Kavrin::escapeControlCharacters (step.target);
        case Step::Kind::removeAsAccount: return "remove as " + accountName (step.account, homes);
        case Step::Kind::forgetReceipt: return "forget receipt " + Kavrin::escapeControlCharacters (step.target);
    }
    return {};
}

Json reportDocument (const Report& report)
{
    Json steps = Json::array(), services = Json::array(), processes = Json::array(), receipts = Json::array();

    for (std::size_t i = 0; i < report.plan.steps.size(); ++i)
    {
        const auto& step = report.plan.steps[i];
        Json object { { "kind", kindWord (step.kind) } };
        if (! step.target.empty())
            object["target"] = step.target;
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
            receipts.push_back (statusOf (report, i, { { "receipt", step.target } }));
    }

    Json paths = Json::array();
    for (const auto& p : report.paths)
    {
        Json object { { "path", p.path }, { "as", p.as }, { "outcome", p.outcome } };
        if (p.outcome == "refused")
            object["reason"] = Kavrin::refusedReason;
        paths.push_back (object);
    }

    Json kept = Json::array();
    for (const auto& k : report.plan.kept)
        kept.push_back ({ { "folder", k.folder }, { "holds", k.heldEntry }, { "product", k.product } });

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
                    { "receipts", receipts },
                    { "steps", steps },
                    { "kept", kept },
                    { "leftOut", report.plan.homeEntriesLeftOut },
                    { "notes", report.notes },
                    { "warnings", report.warnings },
                    { "appManagement",
                      { { "blocked", report.appManagementBlocked },
                        { "hint", report.appManagementBlocked ? Json (Kavrin::appManagementHint) : Json() } } } };

    if (report.command == "remove")
        document["log"] = report.log ? Json (*report.log) : Json();

    return document;
}

Json listDocument (const std::vector<Account>& homes, const Json& products, const std::vector<std::string>& notes)
{
    return { { "command", "list" }, { "version", KAVRIN_VERSION }, { "exitCode", done }, { "homes", homesJson (homes) }, { "products", products }, { "notes", notes } };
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
        std::cout << document.dump (2, ' ', false, Json::error_handler_t::replace) << '\n';
        std::cout.flush();
    }
    catch (const std::exception& e)
    {
        // The outcome is decided already; only its telling failed.
        std::cerr << "kavrin-uninstall: cannot write the JSON document: " << e.what() << '\n';
    }
}

void writeReportText (const Report& report)
{
    const bool removal = ! report.results.empty();

    for (std::size_t i = 0; i < report.plan.steps.size(); ++i)
    {
        const auto& step = report.plan.steps[i];
        if (step.kind == Step::Kind::stopService || step.kind == Step::Kind::stopProcess)
            std::printf ("%s%s\n", stepWords (step, report.homes).c_str(), statusText (report, i).c_str());
    }

    for (const auto& p : report.paths)
    {
        const auto as = p.as == "root" ? std::string() : " (as " + p.as + ")";
        const auto path = Kavrin::escapeControlCharacters (p.path);
        if (! removal && p.outcome == "present")
            std::printf ("remove %s%s\n", path.c_str(), as.c_str());
        else if (p.outcome == "removed" || p.outcome == "still on disk")
            std::printf ("%s %s%s\n", p.outcome.c_str(), path.c_str(), as.c_str());
        else if (p.outcome == "could not be checked")
            std::printf ("could not check %s%s\n", path.c_str(), as.c_str());
        else if (p.outcome == "refused")
            std::printf ("refused %s%s: %s\n", path.c_str(), as.c_str(), Kavrin::refusedReason);
    }

    for (std::size_t i = 0; i < report.plan.steps.size(); ++i)
    {
        const auto& step = report.plan.steps[i];
        if (step.kind == Step::Kind::forgetReceipt)
            std::printf ("%s%s\n", stepWords (step, report.homes).c_str(), statusText (report, i).c_str());
    }

    for (const auto& note : report.notes)
        std::fprintf (stderr, "note: %s\n", Kavrin::escapeControlCharacters (note).c_str());
    for (const auto& warning : report.warnings)
        std::fprintf (stderr, "warning: %s\n", Kavrin::escapeControlCharacters (warning).c_str());

    if (report.nothingToDo)
        return;

    std::size_t counts[5] = {};
    const char* outcomes[5] = { "removed", "still on disk", "could not be checked", "refused", "present" };
    for (const auto& p : report.paths)
        for (std::size_t k = 0; k < 5; ++k)
            counts[k] += p.outcome == outcomes[k] ? 1u : 0u;

    if (removal)
        std::printf ("%s: %zu removed, %zu still on disk, %zu could not be checked, %zu refused\n",
                     report.exitCode == done ? "done" : "incomplete", counts[0], counts[1], counts[2], counts[3]);
    else if (counts[4] == 0)
        std::printf ("nothing of these products is on disk\n");
    std::fflush (stdout);
}
} // namespace Console
