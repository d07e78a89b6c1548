// The console program's logic without the private view or JUCE: its arguments, the process table
// read through its seam, and its documents under this machine's rules and the Mac's.
#include "Arguments.h"
#include "ProcessTable.h"
#include "RemovalPlan.h"
#include "Report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

TEST (ConsoleArguments, EachFaultIsNamedAndTheCommandKept)
{
    struct Case
    {
        std::vector<std::string> words;
        std::string error, command;
    };
    // clang-format off
    const Case cases[] = {
        { { "plan", "kps" },                                  "",                                          "plan" },
        { { "plan", "foo", "--json" },                        "no product named 'foo'",                  "plan" },
        { { "remove", "kps", "--user", "--json" },            "--user needs an account name",              "remove" },
        { { "remove", "kps", "--user", "a", "--all-users" },  "--user and --all-users exclude each other",  "remove" },
        { { "remove", "kps", "--step-time-limit", "0" },      "--step-time-limit needs a number of seconds", "remove" },
        { { "remove", "kps", "--step-time-limit", "2" },      "",                                          "remove" },
        { { "list", "kps" },                                  "list takes no product",                     "list" },
        { { "frobnicate" },                                   "unknown command",                           "" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        const auto parsed = Console::parseArguments (c.words);
        EXPECT_EQ (parsed.command, c.command) << c.words[0];
        if (c.error.empty())
            EXPECT_TRUE (parsed.arguments.has_value()) << parsed.error;
        else
            EXPECT_NE (parsed.error.find (c.error), std::string::npos) << parsed.error;
    }
    EXPECT_EQ (Console::parseArguments ({ "remove", "kps", "--step-time-limit", "2" }).arguments->stepTimeLimit, 2u);
}

TEST (ProcessTable, OnlyTheExactShortNameCountsAndAnEmptyTableIsUnread)
{
#if defined(__APPLE__)
    GTEST_SKIP() << "macOS asks the kernel, not a folder";
#else
    const auto proc = fs::temp_directory_path() / ("kavrin-proc-" + std::to_string (::getpid()));
    fs::create_directories (proc);
    EXPECT_EQ (Kavrin::findProcessNamed ("Pro Tools", proc.string()), Kavrin::ProcessPresence::unknown) << "no process at all";

    for (const auto& [pid, name] : std::vector<std::pair<std::string, std::string>> { { "1", "launchd" }, { "77", "Pro Tools Helper" } })
    {
        fs::create_directories (proc / pid);
        std::ofstream (proc / pid / "comm") << name << "\n";
    }
    fs::create_directories (proc / "self");
    EXPECT_EQ (Kavrin::findProcessNamed ("Pro Tools", proc.string()), Kavrin::ProcessPresence::absent);

    fs::create_directories (proc / "4242");
    std::ofstream (proc / "4242" / "comm") << "Pro Tools\n";
    pid_t found = 0;
    EXPECT_EQ (Kavrin::findProcessNamed ("Pro Tools", proc.string(), &found), Kavrin::ProcessPresence::running);
    EXPECT_EQ (found, 4242);
    fs::remove_all (proc);
#endif
}

// The document names the paths the plan removes, as the plan resolves them under each platform's rules.
struct ConsoleDocument : ::testing::TestWithParam<const Kavrin::PlatformRules*>
{};

TEST_P (ConsoleDocument, NamesThePlansOwnPathsAndTheirOutcomes)
{
    StatusMap marks;
    for (const auto& named : Kavrin::namedLists())
        marks[*named.list] = named.list != &tester;
    const Kavrin::RemovalContext context { "/Users/ann", 501, "" };

    Console::Report report;
    report.command = "plan";
    report.plan = Kavrin::planRemoval (marks, context, *GetParam());
    for (const auto& p : report.plan.removedPaths())
        report.planned.push_back ({ p, "root", false });

    const auto document = Console::reportDocument (report);
    std::vector<std::string> paths;
    for (const auto& p : document["paths"])
    {
        paths.push_back (p["path"]);
        EXPECT_EQ (p["outcome"], "absent");
    }
    EXPECT_EQ (paths, report.plan.removedPaths());
    const bool resolved = std::find (paths.begin(), paths.end(), "/private/tmp/boost_interprocess") != paths.end();
    EXPECT_EQ (resolved, ! GetParam()->fixedLinks.empty()) << "the system's fixed links, where it has them";
    for (const auto& s : document["steps"])
        EXPECT_EQ (s["status"], "planned");
}

INSTANTIATE_TEST_SUITE_P (Rules, ConsoleDocument, ::testing::Values (&Kavrin::linuxRules(), &Kavrin::macRules()),
                          [] (const auto& rules) { return std::string (rules.param->name); });
} // namespace
