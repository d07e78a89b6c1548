// The console program as administrators run it, inside the private view: from the bundle copy,
// as root for remove and as the view's account otherwise. Every JSON document it writes is read
// back with the same library and checked against the schema shipped in docs/.

#include "PrivateDisk.h"
#include "Removal.h"
#include "RemovalCommand.h"
#include "RemovalRun.h"
#include "RootShell.h"
#include "Wording.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <regex>
#include <sstream>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>

namespace
{
using namespace PrivateDisk;
using Json = nlohmann::json;

struct Run
{
    std::string output, errors;
    int exitCode = -1;
};

std::string console (const std::string& bundle = runningBundle())
{
    return Kavrin::quoteForShell (fs::path (bundle) / "Contents/MacOS/kavrin-uninstall");
}

std::string slurp (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Standard output and error apart: JSON must come out clean, notes go to standard error.
Run runCommand (const std::string& commandLine)
{
    Run result;
    const std::string errors = "/tmp/.console-test-errors";
    auto* pipe = ::popen ((commandLine + " 2>" + errors).c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
        result.output.append (buffer, n);
    const int status = ::pclose (pipe);
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.errors = slurp (errors);
    fs::remove (errors);
    return result;
}

Run run (const std::string& arguments)
{
    return runCommand (console() + " " + arguments);
}

Run runAsRoot (const std::string& arguments, const std::string& prefix = {})
{
    AsRoot admin;
    return runCommand (prefix + console() + " " + arguments);
}

// The document on standard output, checked against the shipped schema.
Json json (const Run& r)
{
    const std::string file = "/tmp/.console-test-document.json";
    std::ofstream (file, std::ios::trunc) << r.output;
    const char* project = std::getenv ("KAVRIN_PROJECT_ROOT");
    const auto root = std::string (project != nullptr ? project : ".");
    const auto validation = runCommand ("python3 " + Kavrin::quoteForShell (root + "/tests/validate-json.py") + " "
                                        + Kavrin::quoteForShell (root + "/docs/kavrin-uninstall.schema.json") + " " + file);
    fs::remove (file);
    EXPECT_EQ (validation.exitCode, 0) << "not a valid document: " << validation.errors << "\n"
                                       << r.output;
    return Json::parse (r.output);
}

std::vector<std::string> field (const Json& items, const char* name)
{
    std::vector<std::string> values;
    for (const auto& item : items)
        values.push_back (item[name]);
    return values;
}

std::string lastLineOf (const std::string& text)
{
    const auto end = text.size() > 1 ? text.find_last_of ('\n', text.size() - 2) : std::string::npos;
    auto line = text.substr (end == std::string::npos ? 0 : end + 1);
    if (! line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// The paths a document names with this outcome, in its order.
std::vector<std::string> pathsWith (const Json& document, const std::string& outcome)
{
    std::vector<std::string> paths;
    for (const auto& p : document["paths"])
        if (p["outcome"] == outcome)
            paths.push_back (p["path"]);
    return paths;
}

// The on-disk entries of these lists that exist, each once, and their receipts.
struct Expected
{
    std::vector<std::string> system, home, receipts;
};

Expected expectedFor (std::vector<const PathList*> lists)
{
    std::sort (lists.begin(), lists.end(), [] (auto* a, auto* b) { return *a < *b; });
    Expected e;
    for (const auto* list : lists)
        for (const auto& entry : *list)
        {
            if (Kavrin::isReceipt (entry))
                e.receipts.push_back (entry);
            else if (exists (entry))
            {
                auto& group = Kavrin::isHomeEntry (entry) ? e.home : e.system;
                if (std::find (group.begin(), group.end(), absolute (entry)) == group.end())
                    group.push_back (absolute (entry));
            }
        }
    return e;
}

// The console program and the runner in a bundle of their own at `bundle`, laid out by root.
void copyOfTheBundle (const std::string& bundle)
{
    AsRoot admin;
    fs::create_directories (bundle + "/Contents/MacOS");
    fs::create_directories (bundle + "/Contents/Resources");
    fs::copy_file (fs::path (runningBundle()) / "Contents/MacOS/kavrin-uninstall", bundle + "/Contents/MacOS/kavrin-uninstall");
    fs::copy_file (Kavrin::runnerPathFor (runningBundle()), Kavrin::runnerPathFor (bundle));
}

std::vector<std::string> sorted (std::vector<std::string> v)
{
    std::sort (v.begin(), v.end());
    return v;
}

// A process with this short name: sleep, started through a link of that name, as the view's
// account or as `uid` (the stand-in for a process of another account's session, such as its Audio
// Unit registrar). It ends by itself after a minute at the latest; the scope ends and reaps it.
struct Running
{
    explicit Running (const std::string& name, uid_t uid = accountUid()) : as (uid)
    {
        const auto link = "/tmp/" + name;
        fs::remove (link);
        fs::create_symlink ("/usr/bin/sleep", link);
        pid = ::fork();
        if (pid == 0)
        {
            // The saved root id lets the child become any account, for good.
            const gid_t gid = (gid_t) uid;
            if (uid != ::getuid()
                && (::setresuid (0, 0, 0) != 0 || ::setgroups (1, &gid) != 0 || ::setresgid (gid, gid, gid) != 0 || ::setresuid (uid, uid, uid) != 0))
                ::_exit (126);
            ::execl (link.c_str(), name.c_str(), "60", (char*) nullptr);
            ::_exit (127);
        }
        // Until the exec, the child still bears the test's own name (the kernel keeps 15 bytes of it).
        for (int i = 0; i < 200 && shortName() != name.substr (0, 15); ++i)
            ::usleep (10000);
    }

    ~Running()
    {
        if (pid > 0 && ! reaped)
        {
            // Another account's process takes root to end.
            std::optional<AsRoot> admin;
            if (as != ::geteuid())
                admin.emplace();
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    uid_t owner() const
    {
        struct stat info = {};
        return ::stat (("/proc/" + std::to_string (pid)).c_str(), &info) == 0 ? info.st_uid : (uid_t) -1;
    }

    std::string shortName() const
    {
        std::string name;
        std::getline (std::ifstream ("/proc/" + std::to_string (pid) + "/comm"), name);
        return name;
    }

    // Whether a TERM ended it within two seconds.
    bool terminated() { return endedBy (SIGTERM); }

    // Whether a signal ended it within two seconds, and which.
    bool endedBy (int signal)
    {
        for (int i = 0; i < 200 && ! reaped; ++i)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
                reaped = true;
            else
                ::usleep (10000);
        }
        return reaped && WIFSIGNALED (status) && WTERMSIG (status) == signal;
    }

    bool stillRunning() { return ! reaped && ::waitpid (pid, &status, WNOHANG) == 0; }

    Running (const Running&) = delete;
    Running& operator= (const Running&) = delete;

    uid_t as;
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};

struct Console : PrivateDisk::Test
{
    void SetUp() override
    {
        PrivateDisk::Test::SetUp();
        ASSERT_TRUE (fs::exists (fs::path (runningBundle()) / "Contents/MacOS/kavrin-uninstall")) << "run through tests/run-bundled.sh --console";
        std::ofstream ("/sandbox/log/calls.log", std::ios::trunc);
    }

    // The other account's home laid out with these lists, as its installer would.
    static void installForTheOtherAccount (std::initializer_list<const PathList*> lists)
    {
        const ScopedHome home;
        home.set (otherHome);
        AsRoot admin;
        for (const auto* l : lists)
            Kavrin::Simulation::layOut (*l, false);
        giveTo (otherHome, otherUid, otherUid);
    }
};

struct PlanCase
{
    const char* what;
    std::vector<const PathList*> installed;
    std::string products;
    std::vector<const PathList*> removed; // the lists whose present entries the plan names
    std::size_t services;
    std::vector<std::string> kept;
    std::string keptForOthers = {}; ///< a product on disk only through a folder held for another's entries
    std::vector<std::string> withThem = {}; ///< such folders, which go with the last entries they hold
};

struct ConsolePlan : Console, ::testing::WithParamInterface<PlanCase>
{};

TEST_P (ConsolePlan, ListAndPlanFollowTheWindowsRules)
{
    const auto& c = GetParam();
    {
        AsRoot admin;
        for (const auto* l : c.installed)
            Kavrin::Simulation::layOut (*l, true);
    }

    const auto listed = run ("list --json");
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    const auto products = json (listed)["products"];
    ASSERT_EQ (products.size(), Kavrin::numProducts);
    for (std::size_t i = 0; i < Kavrin::numProducts; ++i)
    {
        const auto& product = Kavrin::catalogueProducts()[i];
        const auto present = expectedFor ({ product.paths });
        auto onDisk = present.system;
        onDisk.insert (onDisk.end(), present.home.begin(), present.home.end());

        EXPECT_EQ (products[i]["name"], product.shortName);
        EXPECT_EQ (products[i]["shownInWindow"], product.shown);
        EXPECT_EQ (products[i]["installed"], ! onDisk.empty() && c.keptForOthers != product.shortName) << product.shortName;
        EXPECT_EQ (sorted (products[i]["onDisk"].get<std::vector<std::string>>()), sorted (onDisk)) << product.shortName;
    }

    const auto planned = run ("plan " + c.products + " --json");
    ASSERT_EQ (planned.exitCode, 0) << planned.output;
    const auto plan = json (planned);
    const auto expected = expectedFor (c.removed);

    auto expectedPaths = expected.system;
    expectedPaths.insert (expectedPaths.end(), expected.home.begin(), expected.home.end());
    expectedPaths.insert (expectedPaths.end(), c.withThem.begin(), c.withThem.end());
    const auto present = pathsWith (plan, "present");
    EXPECT_EQ (sorted (present), sorted (expectedPaths));
    std::size_t asTheAccount = 0;
    for (const auto& p : plan["paths"])
        asTheAccount += p["outcome"] == "present" && p["as"] == "kavrin" ? 1u : 0u;
    EXPECT_EQ (asTheAccount, expected.home.size());
    EXPECT_EQ (field (plan["receipts"], "receipt"), expected.receipts);
    EXPECT_EQ (plan["services"].size(), c.services);
    EXPECT_EQ (field (plan["kept"], "folder"), c.kept);
    EXPECT_TRUE (calls ("pkgutil").empty()) << "plan changes nothing";
    for (const auto& p : expectedPaths)
        EXPECT_TRUE (fs::exists (fs::symlink_status (p))) << p;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, ConsolePlan, ::testing::Values (
    PlanCase { "lift_3d_while_the_suite_stays_keeps_the_shared_host_files",
               { &kps, &klp3d, &kps_klp3d, &kps_klp2d_klp3d }, "klp3d", { &klp3d, &obsolete }, 0, {} },
    // The shared host files make the support folder's Processors exist, an entry of the suite that
    // is there only for them: the suite does not count as installed, and Processors goes with the
    // last of them. Lift Pro 3D is every installed product, so "All" goes with it.
    PlanCase { "the_suite_and_lift_3d_take_every_shared_list_and_stop_the_services",
               { &klp3d, &kps_klp3d, &obsolete }, "kps klp3d",
               { &klp3d, &kps_klp3d, &kps_klp2d_klp3d, &klp2d_klp3d, &kpksae_kqzsae_kqzsad, &ka_all, &obsolete }, 2, {}, "kps",
               { "/Library/Application Support/Kavrin Audio/Processors" } },
    PlanCase { "a_displayed_name_in_any_case",
               { &kpksae, &kqzsad }, "'kavrin-pak ENCODER'", { &kpksae, &obsolete }, 0, {} },
    // The preferences' system file makes the support folder exist, a shared list of the suite's:
    // there only for that file, it does not count as installed, so nothing marks or keeps it.
    PlanCase { "a_hidden_product_by_its_short_name",
               { &templates_and_presets, &preferences }, "templates", { &templates_and_presets, &obsolete }, 0, {} },
    // "all" also unloads and removes the helper daemon that only the Option-click names in the window.
    PlanCase { "all_of_a_full_installation",
               { &kps, &klp2d, &klp3d, &klp2d_klp3d, &kps_klp3d, &kps_klp2d_klp3d, &kpksae, &kqzsae, &kqzsad, &ka_all, &preferences, &templates_and_presets, &obsolete, &tester },
               "all", { &kps, &klp2d, &klp3d, &klp2d_klp3d, &kps_klp3d, &kps_klp2d_klp3d, &kpksae, &kqzsae, &kqzsad, &kpksae_kqzsae_kqzsad, &ka_all, &preferences, &templates_and_presets, &obsolete, &tester }, 3, {} }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

TEST_F (Console, APlanIsTheRemovalItPromisesStepForStepAndRemoveTakesTheHomesFilesWithTheAccountsRights)
{
    const auto decoys = installEverything();
    const auto planned = json (run ("plan klp2d preferences --user kavrin --json"));
    ASSERT_FALSE (pathsWith (planned, "present").empty());

    const auto removed = runAsRoot ("remove klp2d preferences --user kavrin --json");
    ASSERT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
    const auto report = json (removed);
    EXPECT_EQ (report["exitCode"], 0);

    // The same entries, in the same order, by the same hands; what was present went.
    EXPECT_EQ (field (report["paths"], "path"), field (planned["paths"], "path"));
    EXPECT_EQ (field (report["paths"], "as"), field (planned["paths"], "as"));
    EXPECT_EQ (field (report["steps"], "kind"), field (planned["steps"], "kind"));
    EXPECT_EQ (report["kept"], planned["kept"]);
    EXPECT_EQ (pathsWith (report, "removed"), pathsWith (planned, "present"));
    EXPECT_EQ (pathsWith (report, "absent"), pathsWith (planned, "absent"));

    for (const auto& p : pathsWith (planned, "present"))
        EXPECT_FALSE (fs::exists (fs::symlink_status (p))) << p;
    const auto gone = pathsWith (planned, "present");
    for (const auto& d : decoys)
    {
        const bool insideRemoved = std::any_of (gone.begin(), gone.end(), [&d] (const auto& p) { return d.rfind (p + "/", 0) == 0; });
        EXPECT_EQ (fs::exists (d), ! insideRemoved) << "decoy " << d;
    }
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst")) << "Lift Pro 3D stays";

    std::vector<std::string> receipts;
    for (const auto& r : planned["receipts"])
        receipts.push_back ("pkgutil --forget " + r["receipt"].get<std::string>());
    EXPECT_EQ (calls ("pkgutil"), receipts);
    for (const auto& r : report["receipts"])
        EXPECT_EQ (r["status"], "ok");
    EXPECT_TRUE (calls ("pkexec").empty()) << "root needs no prompt";
}

TEST_F (Console, WithoutAHomeNoHomeIsTouchedAndStandardErrorSaysSo)
{
    installEverything();
    const auto removed = runAsRoot ("remove preferences");

    EXPECT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
    EXPECT_TRUE (exists ("~/Library/Application Support/Kavrin Audio/Kavrin-Lift Pro.xml"));
    EXPECT_FALSE (exists ("/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml"));
    EXPECT_NE (removed.errors.find ("note: no home folder took part"), std::string::npos) << removed.errors;
    EXPECT_EQ (removed.output.find ("note:"), std::string::npos) << "notes go to standard error";
    EXPECT_NE (removed.output.find ("removed /Library/Application Support/Kavrin Audio/Kavrin-Settings.xml ("), std::string::npos);
}

TEST_F (Console, WhatRootCannotRemoveIsListedWithExitTwo)
{
    installEverything();
    const std::string stuck = "/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst";
    const ReadOnlyMount readOnly (stuck); // not even root can remove it
    ASSERT_TRUE (readOnly.mounted);

    const auto removed = runAsRoot ("remove klp3d --user kavrin");

    EXPECT_EQ (removed.exitCode, 2) << removed.output;
    EXPECT_NE (removed.output.find ("still on disk " + stuck + " ("), std::string::npos) << removed.output;
    EXPECT_NE (removed.output.find ("incomplete: "), std::string::npos);
    EXPECT_NE (removed.errors.find ("warning: Removing in /Library/Audio/Plug-Ins/VST: "), std::string::npos) << removed.errors;
    EXPECT_FALSE (exists ("/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro.aaxplugin"));
}

TEST_F (Console, ALinkAboveAnEntryIsRefusedAndListed)
{
    const std::string theirs = std::string (otherHome) + "/Library/Audio/Plug-Ins/VST";
    {
        AsRoot admin;
        Kavrin::Simulation::layOut (kps, false);
        fs::create_directories (theirs + "/Kavrin-Panner.vst");
        ASSERT_EQ (::lchown ((theirs + "/Kavrin-Panner.vst").c_str(), otherUid, otherUid), 0);
        fs::rename ("/Library/Audio/Plug-Ins/VST", "/Library/Audio/Plug-Ins/VST moved");
        fs::create_directory_symlink (theirs, "/Library/Audio/Plug-Ins/VST");
    }

    const auto removed = runAsRoot ("remove kps");
    EXPECT_EQ (removed.exitCode, 2) << removed.output;
    EXPECT_TRUE (fs::exists (theirs + "/Kavrin-Panner.vst"));
    // The refusal names the link, where it leads and the entry's real place.
    EXPECT_NE (removed.output.find ("refused /Library/Audio/Plug-Ins/VST/Kavrin-Panner.vst: a folder above it is a link: "
                                    "/Library/Audio/Plug-Ins/VST leads to "
                                    + theirs + " (its real place: " + theirs + "/Kavrin-Panner.vst); "
                                                                               "root does not follow it: what it leads to can be changed by other accounts than the administrators\n"),
               std::string::npos)
        << removed.output;

    // The document names the same three paths.
    const auto report = json (runAsRoot ("remove kps --json"));
    EXPECT_EQ (report["exitCode"], 2);
    bool named = false;
    for (const auto& p : report["paths"])
        if (p["path"] == "/Library/Audio/Plug-Ins/VST/Kavrin-Panner.vst")
        {
            named = true;
            EXPECT_EQ (p["outcome"], "refused") << p;
            EXPECT_EQ (p["reason"], "a folder above it is a link") << p;
            EXPECT_EQ (p["link"], (Json { { "path", "/Library/Audio/Plug-Ins/VST" },
                                          { "leadsTo", theirs },
                                          { "real", theirs + "/Kavrin-Panner.vst" },
                                          { "why", "what it leads to can be changed by other accounts than the administrators" } }))
                << p;
        }
    EXPECT_TRUE (named) << report["paths"];
}

// The suite's VST folder moved to `real` by an administrator, root's link left in its place; the
// real folder belongs to `owner`.
void moveTheVstFolderBehindALink (const std::string& real, uid_t owner = 0)
{
    AsRoot admin;
    const std::string vst = "/Library/Audio/Plug-Ins/VST";
    fs::create_directories (fs::path (real).parent_path());
    fs::rename (vst, real);
    ASSERT_EQ (::lchown (real.c_str(), owner, owner), 0);
    fs::create_directory_symlink (real, vst);
}

// The entry of a document's paths with this path.
Json pathIn (const Json& report, const std::string& path)
{
    for (const auto& p : report["paths"])
        if (p["path"] == path)
            return p;
    return {};
}

// Studios move plug-in folders to other disks behind links: root follows one that only an
// administrator could have made or could change, removes the suite's entries at their real place
// and names both paths; the link itself stays.
TEST_F (Console, AnAdministratorsLinkAboveTheVstFolderIsFollowedAndBothPathsAreNamed)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST", real = "/Library/Studio/VST";
    const std::string panner = vst + "/Kavrin-Panner.vst", realPanner = real + "/Kavrin-Panner.vst";
    for (const bool document : { false, true })
    {
        clear();
        install ({ &kps });
        moveTheVstFolderBehindALink (real);
        ASSERT_TRUE (exists (realPanner));

        const auto removed = runAsRoot (document ? "remove kps --json" : "remove kps");
        EXPECT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
        EXPECT_FALSE (exists (realPanner)) << "the suite's plug-in goes from its real place";
        EXPECT_TRUE (fs::is_symlink (vst)) << "the link stays";
        if (! document)
        {
            EXPECT_NE (removed.output.find ("removed " + panner + ", really " + realPanner + " ("), std::string::npos) << removed.output;
            continue;
        }
        const auto report = json (removed);
        const auto p = pathIn (report, panner);
        EXPECT_EQ (p["outcome"], "removed") << p;
        EXPECT_EQ (p["real"], realPanner) << p;
        bool stepNamesIt = false;
        for (const auto& step : report["steps"])
            stepNamesIt = stepNamesIt || (step.value ("target", "") == vst && step.value ("real", "") == real && step["status"] == "ok");
        EXPECT_TRUE (stepNamesIt) << report["steps"];
    }
}

// Any other link above the VST folder is refused, named with where it leads and why root does not
// follow it, and nothing at either place goes.
TEST_F (Console, ALinkOnlyAnAdministratorCouldNotHaveMadeIsRefusedAndNamedWithWhy)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST", real = "/Library/Studio/VST", elsewhere = "/Library/Elsewhere/VST";
    const std::string panner = vst + "/Kavrin-Panner.vst";
    enum class Change
    {
        byStandardAccount,
        folderOpenToAll,
        retargetedAfterThePlan
    };
    struct Case
    {
        const char* what;
        Change change;
        std::string leadsTo;
        const char* why;
    };
    // clang-format off
    const Case cases[] = {
        { "made by a standard account",               Change::byStandardAccount,      real,      "it does not belong to root or an administrator" },
        { "made by root in a folder open to all",     Change::folderOpenToAll,        real,      "the folder it is in can be changed by other accounts than the administrators" },
        { "retargeted between the plan and the run",  Change::retargetedAfterThePlan, elsewhere, "it leads elsewhere than when the removal was planned" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        clear();
        install ({ &kps });
        moveTheVstFolderBehindALink (real);
        pid_t retarget = -1;
        {
            AsRoot admin;
            fs::create_directories (elsewhere);
            fs::copy (real, elsewhere, fs::copy_options::recursive);
            if (c.change == Change::byStandardAccount)
            {
                ASSERT_EQ (::lchown (vst.c_str(), accountUid(), accountUid()), 0);
            }
            if (c.change == Change::folderOpenToAll)
                fs::permissions ("/Library/Audio/Plug-Ins", fs::perms (0777));
        }
        if (c.change == Change::retargetedAfterThePlan)
        {
            // The service's stop takes 10 s: once root's shell has begun it, the plan is made, and
            // root (its administrator) points the link elsewhere.
            loadService ("system/com.kavrin-audio.K360Host");
            setToolMode ("launchctl", "stuck");
            std::ofstream ("/sandbox/log/calls.log", std::ios::trunc);
            retarget = ::fork();
            if (retarget == 0)
            {
                if (::setresuid (0, 0, 0) != 0)
                    ::_exit (1);
                for (int i = 0; i < 1000 && slurp ("/sandbox/log/calls.log").find ("launchctl bootout") == std::string::npos; ++i)
                    ::usleep (10000);
                std::error_code ec;
                fs::remove (vst, ec);
                fs::create_directory_symlink (elsewhere, vst, ec);
                ::_exit (ec ? 1 : 0);
            }
        }

        const auto removed = runAsRoot ("remove kps --json");
        setToolMode ("launchctl", "ok");
        if (retarget > 0)
        {
            int status = 0;
            ASSERT_EQ (::waitpid (retarget, &status, 0), retarget);
            ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the link was not retargeted";
        }
        EXPECT_EQ (removed.exitCode, 2) << c.what << "\n"
                                        << removed.output << removed.errors;
        EXPECT_TRUE (exists (real + "/Kavrin-Panner.vst")) << c.what;
        EXPECT_TRUE (exists (elsewhere + "/Kavrin-Panner.vst")) << c.what;
        const auto p = pathIn (json (removed), panner);
        EXPECT_EQ (p["outcome"], "refused") << c.what << ": " << p;
        EXPECT_EQ (p["reason"], "a folder above it is a link") << c.what << ": " << p;
        EXPECT_FALSE (p.contains ("real")) << c.what << ": " << p;
        EXPECT_EQ (p["link"], (Json { { "path", vst }, { "leadsTo", c.leadsTo }, { "real", c.leadsTo + "/Kavrin-Panner.vst" }, { "why", c.why } }))
            << c.what;
        AsRoot admin;
        fs::permissions ("/Library/Audio/Plug-Ins", fs::perms (0755));
    }
}

// Behind root's link to a folder another account owns, names prove nothing: a bundle that proves
// to be the suite's goes from there, one without proof stays, named with its reason and real place.
TEST_F (Console, BehindALinkToAnotherAccountsFolderOnlyWhatProvesToBeTheSuitesGoes)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST", real = "/Library/Theirs/VST";
    clear();
    install ({ &kps });
    moveTheVstFolderBehindALink (real, otherUid);
    {
        AsRoot admin;
        ASSERT_TRUE (fs::remove (real + "/Kavrin-Bus.vst/Contents/Info.plist"));
    }

    const auto removed = runAsRoot ("remove kps --json");
    EXPECT_EQ (removed.exitCode, 2) << removed.output << removed.errors;
    EXPECT_FALSE (exists (real + "/Kavrin-Panner.vst")) << "proven: it goes from its real place";
    EXPECT_TRUE (exists (real + "/Kavrin-Bus.vst")) << "no proof: it stays";
    const auto report = json (removed);
    const auto panner = pathIn (report, vst + "/Kavrin-Panner.vst"), bus = pathIn (report, vst + "/Kavrin-Bus.vst");
    EXPECT_EQ (panner["outcome"], "removed") << panner;
    EXPECT_EQ (panner["real"], real + "/Kavrin-Panner.vst") << panner;
    EXPECT_EQ (bus["outcome"], "refused") << bus;
    EXPECT_EQ (bus["reason"], Kavrin::unprovenReason (Kavrin::Unproven::noPropertyList)) << bus;
    EXPECT_EQ (bus["real"], real + "/Kavrin-Bus.vst") << bus;
}

// A rename cannot be seen by a link test: a folder that is not root's, in a folder that others may
// write without the sticky bit, may have been put there by another account. Root's own folders
// there, and any folder under a sticky one, stay removable.
// With --all-users each home goes with its own account's rights, in a process of that account's:
// the account can stop it (SIGSTOP), and sudo stops with it. The run still ends, the step says it
// timed out, and the homes after it and the receipts are still done.
TEST_F (Console, AnAccountThatStopsItsOwnStepCannotHoldTheRun)
{
    install ({ &preferences });
    installForTheOtherAccount ({ &preferences });
    // The preferences have no receipt of their own: those of the shared lists that go with them
    // give the steps after the stopped one something to forget.
    for (const auto& named : Kavrin::namedLists())
        installReceipts ({ named.list });
    const std::string theirs = std::string (otherHome) + "/Library/Application Support/KavrinAudio";
    ASSERT_TRUE (fs::exists (theirs));
    {
        // Enough in it that its rm is still at work when the account stops it.
        AsRoot admin;
        fs::create_directories (theirs + "/many");
        for (int i = 0; i < 40000; ++i)
            std::ofstream (theirs + "/many/" + std::to_string (i));
        giveTo (otherHome, otherUid, otherUid);
    }

    const pid_t stopper = ::fork();
    if (stopper == 0)
    {
        ::setresuid (0, 0, 0);
        const gid_t gid = otherUid;
        if (::setgroups (1, &gid) != 0 || ::setresgid (gid, gid, gid) != 0 || ::setresuid (otherUid, otherUid, otherUid) != 0)
            ::_exit (1);
        ::execl ("/bin/sh", "sh", "-c", "while :; do /usr/bin/pkill -STOP -u 4243 -x rm; /bin/sleep 0.01; done", (char*) nullptr);
        ::_exit (127);
    }
    struct Stop
    {
        pid_t pid;
        ~Stop()
        {
            AsRoot admin;
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            [[maybe_unused]] auto r = std::system ("/usr/bin/pkill -KILL -u 4243");
        }
    } stop { stopper };

    const auto removed = runAsRoot ("remove preferences --all-users --step-time-limit 2 --json", "timeout 120 ");
    ASSERT_NE (removed.exitCode, 124) << "the run never ended";
    const auto report = json (removed);
    EXPECT_EQ (removed.exitCode, 2);
    EXPECT_NE (report["warnings"].dump().find ("timed out after 2 s"), std::string::npos) << report["warnings"];
    EXPECT_FALSE (exists ("~/Library/Application Support/KavrinAudio")) << "the account's own home still went";
    EXPECT_TRUE (fs::exists (theirs));
    ASSERT_FALSE (report["receipts"].empty());
    EXPECT_EQ (report["receipts"][0]["status"], "ok") << "the steps after it ran";
}

// Deployment tools capture both streams into one file: past a pipe buffer of output, every line
// must still be whole, in the order a terminal shows them.
TEST_F (Console, BothStreamsIntoOnePipeKeepEveryLineWhole)
{
    // Lift Pro 3D stays, so a note says which folder is kept.
    installEverything();
    AsRoot admin;
    const auto mixed = runCommand (console() + " remove kps --user kavrin 2>&1 | /bin/cat");
    ASSERT_GT (mixed.output.size(), 4096u);
    std::istringstream lines (mixed.output);
    const std::regex whole ("^((stop (service|process)|end process) .*: (ok|nothing to do|failed.*)|remove (in|as) .*: (ok|nothing to do|refused.*|failed.*)|"
                            "removed .*|    with it: .*|forget receipt .*: (ok|nothing to do|failed.*)|"
                            "note: .*|warning: .*|(done|incomplete): [0-9]+ removed \\((at least )?([0-9.]+ ([KMGT]B|bytes?)|Zero bytes)\\), .*)$");
    std::size_t count = 0;
    std::string last;
    for (std::string line; std::getline (lines, line); ++count, last = line)
        EXPECT_TRUE (std::regex_match (line, whole)) << "line " << count + 1 << ": " << line;
    EXPECT_EQ (last.rfind ("done: ", 0), 0u) << "the summary comes last";
}

// The maker's folder goes as an entry of its own, and the hidden encoder in it with it: plan and
// remove name it, in the text and in the document.
TEST_F (Console, AFolderNamesTheInstalledEntriesOfOtherProductsThatGoWithIt)
{
    install ({ &kqzsad, &kqzsae });
    const std::string encoder = "/Applications/Kavrin Audio/Kavrin-Qz Encoder.app";
    ASSERT_TRUE (exists (encoder));

    const auto planned = run ("plan kqzsad");
    const auto folder = planned.output.find ("remove /Applications/Kavrin Audio (");
    EXPECT_NE (folder, std::string::npos) << planned.output;
    // The decoder, planned inside the folder, goes with it as the encoder does: said below it, once.
    EXPECT_EQ (planned.output.find (")\n    with it: /Applications/Kavrin Audio/Kavrin-Qz Decoder.app\n    with it: " + encoder
                                    + " (Kavrin-Qz Encoder)\n", folder),
               planned.output.find ('\n', folder) - 1) << planned.output;
    EXPECT_EQ (planned.output.find ("remove /Applications/Kavrin Audio/Kavrin-Qz Decoder.app"), std::string::npos) << "counted once";
    EXPECT_EQ (lastLineOf (planned.output).rfind ("planned: 1 to remove (", 0), 0u) << planned.output;

    const auto report = json (runAsRoot ("remove kqzsad --json"));
    EXPECT_FALSE (exists (encoder));
    bool named = false;
    for (const auto& p : report["paths"])
        if (p["path"] == "/Applications/Kavrin Audio")
            named = p.contains ("withIt") && p["withIt"][0]["path"] == encoder && p["withIt"][0]["product"] == "Kavrin-Qz Encoder";
    EXPECT_TRUE (named) << report["paths"];
}

// One empty file in another account's home makes Lift Pro 3D installed, so the suite's shared lists
// stay (the rule holds): the report says which lists, and which entry in whose home holds them.
TEST_F (Console, SharedListsKeptForAProductInAnotherHomeAreNamedWithWhatHoldsThem)
{
    install ({ &kps, &kps_klp3d });
    const std::string planted = std::string (otherHome) + "/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst";
    {
        AsRoot admin;
        fs::create_directories (fs::path (planted).parent_path());
        std::ofstream (planted) << "";
        giveTo (otherHome, otherUid, otherUid);
    }

    const auto removed = runAsRoot ("remove kps --all-users --json");
    const auto report = json (removed);
    bool named = false;
    for (const auto& k : report["keptLists"])
        named = named || (k["list"] == "kps_klp3d" && k["product"] == "Kavrin-Lift Pro 3D" && k["entry"] == planted && k["home"] == "kavrin-other");
    EXPECT_TRUE (named) << report["keptLists"];
    EXPECT_NE (report["notes"].dump().find ("kept the shared list kps_klp3d: Kavrin-Lift Pro 3D is installed (" + planted
                                            + ", in the home of kavrin-other)"),
               std::string::npos)
        << report["notes"];
    EXPECT_TRUE (exists ("/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist")) << "the rule itself stays";
}

// A shared file the system would not let go stays after the first run; the product's own files are
// gone. The same command again still tries that file and says it stays, instead of "none of the
// named products is installed"; and "all" forgets every receipt even when nothing is on disk.
TEST_F (Console, TheSameCommandAgainRetriesWhatIsLeftOfTheProductsSharedLists)
{
    install ({ &kps, &kps_klp3d });
    std::string shared;
    for (const auto& entry : kps_klp3d)
        if (! Kavrin::isReceipt (entry) && ! Kavrin::isHomeEntry (entry) && fs::is_regular_file (fs::symlink_status (entry)))
            shared = shared.empty() ? entry : shared;
    ASSERT_FALSE (shared.empty());
    const Immutable stuck (shared);
    if (! stuck.set)
        GTEST_SKIP() << "the file system has no immutable flag";

    EXPECT_EQ (runAsRoot ("remove kps --user kavrin").exitCode, 2);
    const auto again = runAsRoot ("remove kps --user kavrin --json");
    const auto report = json (again);
    EXPECT_EQ (again.exitCode, 2) << report["notes"];
    EXPECT_EQ (pathsWith (report, "still on disk"), std::vector<std::string> { shared });
    EXPECT_EQ (report["notes"].dump().find ("none of the named products is installed"), std::string::npos) << report["notes"];
}

TEST_F (Console, AllForgetsEveryReceiptWhateverIsOnDisk)
{
    std::ofstream ("/sandbox/log/calls.log", std::ios::trunc);
    EXPECT_EQ (runAsRoot ("remove all").exitCode, 0);
    const auto forgotten = calls ("pkgutil");
    for (const auto& named : Kavrin::namedLists())
        for (const auto& entry : *named.list)
            if (Kavrin::isReceipt (entry))
            {
                EXPECT_NE (std::find (forgotten.begin(), forgotten.end(), "pkgutil --forget " + entry), forgotten.end()) << entry;
            }
}

TEST_F (Console, AFolderOthersCanReplaceIsRefusedAtRunTime)
{
    struct Case
    {
        const char* what;
        fs::perms avid;
        uid_t proToolsOwner;
        bool removed;
    };
    // clang-format off
    const Case cases[] = {
        { "another account's folder in a folder open to all", fs::perms (0777),  otherUid, false },
        { "the same under the sticky bit: its owner still renames what it holds", fs::perms (01777), otherUid, false },
        { "root's own folder in a folder open to all: another of root's can take its place", fs::perms (0777), 0, false },
        { "root's own folder under the sticky bit",           fs::perms (01777), 0,        true },
    };
    // clang-format on
    const std::string preset = "/Applications/Avid/Pro Tools/Track Presets/Kavrin-360";
    for (const auto& c : cases)
    {
        clear();
        install ({ &templates_and_presets });
        {
            AsRoot admin;
            ASSERT_TRUE (fs::exists (preset)) << c.what;
            fs::permissions ("/Applications/Avid", c.avid);
            ASSERT_TRUE (giveTo ("/Applications/Avid/Pro Tools", c.proToolsOwner, c.proToolsOwner));
        }
        const auto removed = runAsRoot ("remove templates --json");
        const auto report = json (removed);
        EXPECT_EQ (fs::exists (preset), ! c.removed) << c.what;
        EXPECT_EQ (removed.exitCode, c.removed ? 0 : 2) << c.what << ": " << report["warnings"];
        if (! c.removed)
        {
            // Root refuses at run time, or, where the preset's own folder is open to others, the plan
            // keeps it already: it is no bundle and no folder of the suite's holds it.
            const auto paths = report["paths"].dump();
            EXPECT_TRUE (paths.find ("its folder can be replaced by other accounts") != std::string::npos
                         || paths.find (Kavrin::unprovenReason (Kavrin::Unproven::sharedFolder)) != std::string::npos)
                << c.what << ": " << report["paths"];
        }
    }
}

TEST_F (Console, EachStepReportsItsOwnResult)
{
    installEverything();
    const Running settings ("Kavrin-Settings");
    setToolMode ("launchctl", "missing");
    setToolMode ("pkgutil", "fail");

    const auto removed = runAsRoot ("remove kps klp3d --user kavrin --json");
    const auto report = json (removed);
    EXPECT_EQ (removed.exitCode, 2) << "a receipt that was not forgotten is something left";

    for (const auto& s : report["services"])
        EXPECT_EQ (s["status"], "nothing to do") << s;
    ASSERT_EQ (report["processes"].size(), 1u);
    EXPECT_EQ (report["processes"][0]["status"], "ok");
    ASSERT_FALSE (report["receipts"].empty());
    for (const auto& r : report["receipts"])
    {
        EXPECT_EQ (r["status"], "failed");
        EXPECT_EQ (r["error"], "Error: the receipt database cannot be written") << "the first error line only";
    }
    EXPECT_TRUE (pathsWith (report, "still on disk").empty());
}

// A line as a reader met it: seconds since the start, and the line.
struct Stamped
{
    double at;
    std::string line;
};

// Runs the console as root with both streams into one pipe, stamping each line as it arrives.
std::vector<Stamped> stampedRun (const std::string& arguments, std::string& all)
{
    AsRoot admin;
    int out[2];
    if (::pipe (out) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2 (out[1], 1);
        ::dup2 (out[1], 2);
        ::close (out[0]);
        ::close (out[1]);
        ::execl ("/bin/sh", "sh", "-c", (console() + " " + arguments).c_str(), (char*) nullptr);
        ::_exit (127);
    }
    ::close (out[1]);
    std::vector<Stamped> lines;
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = ::read (out[0], buffer, sizeof (buffer))) > 0;)
    {
        const std::chrono::duration<double> now = std::chrono::steady_clock::now() - start;
        pending.append (buffer, (std::size_t) n);
        all.append (buffer, (std::size_t) n);
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.push_back ({ now.count(), pending.substr (0, end) });
            pending.erase (0, end + 1);
        }
    }
    ::close (out[0]);
    ::waitpid (child, nullptr, 0);
    return lines;
}

// remove prints each step's line as root's shell reports it, not all at the end: with a step
// slowed by a stand-in, most step lines reach a reader well before the last line, and a step that
// says nothing for a few seconds is said to be waited for. --json keeps its one document.
TEST_F (Console, EachStepsLineReachesAReaderAsItHappens)
{
    struct Case
    {
        const char* what;
        const char* tool; // slowed by its stand-in
        std::string arguments;
        const char* waitedFor; // the note's words, or nullptr
    };
    // clang-format off
    const Case cases[] = {
        { "each receipt forgotten in 0.3 s",          "pkgutil", "remove all --user kavrin",        nullptr },
        { "an account's step that starts after 4 s",  "sudo",    "remove preferences --user kavrin",
          "note: still running after 3 s: waiting for rm with the rights of kavrin in its home (root stops it after 600 s)" },
        { "the document still comes whole at the end", "pkgutil", "remove all --user kavrin --json", nullptr },
    };
    // clang-format on
    const std::regex stepLine ("^(stop service|stop process|remove in|remove as|forget receipt) .*: (ok|nothing to do|refused.*|failed.*)$");
    for (const auto& c : cases)
    {
        installEverything();
        setToolMode (c.tool, "slow");
        std::string all;
        const auto lines = stampedRun (c.arguments, all);
        setToolMode (c.tool, "ok");
        ASSERT_FALSE (lines.empty()) << c.what;
        const auto last = lines.back().at;

        if (c.arguments.find ("--json") != std::string::npos)
        {
            EXPECT_EQ (Json::parse (all)["exitCode"], 0) << c.what << ": one document, nothing else:\n" << all;
            continue;
        }
        std::vector<Stamped> steps;
        for (const auto& l : lines)
            if (std::regex_match (l.line, stepLine))
                steps.push_back (l);
        ASSERT_GE (steps.size(), 3u) << c.what << ":\n" << all;
        std::size_t early = 0;
        for (const auto& l : steps)
        {
            std::cout << std::fixed << std::setprecision (2) << l.at << " s  " << l.line << "\n";
            early += last - l.at >= 1.0 ? 1 : 0;
        }
        std::cout << c.what << ": " << early << " of " << steps.size() << " step lines came 1 s or more before the last line, at "
                  << last << " s\n";
        EXPECT_GT (early * 2, steps.size()) << c.what << ": most step lines come well before the last";
        EXPECT_GE (last - steps.front().at, 3.0) << c.what << ": the first step's line came with the last";
        EXPECT_EQ (lines.back().line.rfind ("done: ", 0), 0u) << c.what << ": the summary stays last";

        if (c.waitedFor != nullptr)
        {
            const auto note = std::find_if (lines.begin(), lines.end(), [&c] (const auto& l) { return l.line == c.waitedFor; });
            const auto own = std::find_if (lines.begin(), lines.end(), [] (const auto& l) { return l.line == "remove as kavrin: ok"; });
            ASSERT_NE (note, lines.end()) << c.what << ":\n" << all;
            ASSERT_NE (own, lines.end()) << c.what << ":\n" << all;
            EXPECT_LT (note, own) << c.what << ": the note comes while the step runs";
            EXPECT_GE (own->at - note->at, 0.5) << c.what;
        }
    }
}

// Sizes as the plan finds them: a known file, a second name for it and a link to /usr put in the
// bundle add exactly the file's bytes, once; remove says what went, measured before its run.
TEST_F (Console, APathsSizeIsExactAFileCountsOnceAndRemoveSaysWhatWent)
{
    install ({ &kpksae });
    const std::string app = "/Applications/Kavrin Audio/Kavrin-Pak Encoder.app";
    const auto bytesOf = [&app] (const Json& document) {
        for (const auto& p : document["paths"])
            if (p["path"] == app)
                return p["bytes"].get<unsigned long long>();
        ADD_FAILURE() << app << " is not in " << document.dump (2);
        return 0ull;
    };
    const auto before = json (run ("plan kpksae --json"));
    const auto bare = bytesOf (before);
    {
        AsRoot admin;
        std::ofstream (app + "/Contents/known", std::ios::binary) << std::string (123456, 'k');
        fs::create_hard_link (app + "/Contents/known", app + "/Contents/again");
        fs::create_directory_symlink ("/usr", app + "/Contents/usr");
    }

    const auto planned = json (run ("plan kpksae --json"));
    EXPECT_EQ (bytesOf (planned), bare + 123456);
    EXPECT_EQ (planned["totalBytes"], before["totalBytes"].get<unsigned long long>() + 123456);
    EXPECT_FALSE (planned.contains ("bytesRemoved"));

    // The summary counts each entry once: what goes with a planned folder is said below it.
    const auto text = run ("plan kpksae");
    std::size_t own = 0;
    for (const auto& p : planned["paths"])
    {
        own += p["outcome"] == "present" && ! p.contains ("goesWith") ? 1u : 0u;
        if (p["path"] == app)
        {
            EXPECT_NE (text.output.find (p.contains ("goesWith") ? "    with it: " + app + "\n"
                                                                 : "remove " + app + " (" + Kavrin::sizeText (bare + 123456) + ")\n"),
                       std::string::npos)
                << text.output;
        }
    }
    EXPECT_EQ (lastLineOf (text.output), "planned: " + std::to_string (own) + " to remove (" + Kavrin::sizeText (planned["totalBytes"]) + ")");

    const auto removed = runAsRoot ("remove kpksae --json");
    ASSERT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
    const auto report = json (removed);
    EXPECT_EQ (report["totalBytes"], planned["totalBytes"]) << "measured before the run";
    EXPECT_EQ (report["bytesRemoved"], planned["totalBytes"]) << "every path went";
    EXPECT_TRUE (fs::exists ("/usr/bin")) << "the link, not /usr";
}

TEST_F (Console, WhenTheSystemProtectsAnApplicationTheHintIsPrintedAndInTheDocument)
{
    install ({ &kpksae });
    const Immutable protectedApp ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    if (! protectedApp.set)
        GTEST_SKIP() << "this file system has no immutable flag (chattr +i), so no removal can be refused here";

    const auto text = runAsRoot ("remove kpksae");
    EXPECT_EQ (text.exitCode, 2);
    EXPECT_NE (text.errors.find (std::string ("warning: ") + Kavrin::appManagementHint), std::string::npos) << text.errors;

    const auto report = json (runAsRoot ("remove kpksae --json"));
    EXPECT_TRUE (report["appManagement"]["blocked"]);
    EXPECT_EQ (report["appManagement"]["hint"], Kavrin::appManagementHint);
}

TEST_F (Console, RootsToolsComeFromTheSystemNotFromTheCallersPath)
{
    installEverything();
    {
        AsRoot admin;
        fs::create_directories ("/tmp/evil");
        for (const char* tool : { "rm", "sudo", "pkgutil", "killall", "launchctl", "sed", "sh", "env", "sleep" })
        {
            std::ofstream (std::string ("/tmp/evil/") + tool) << "#!/bin/sh\necho \"$0 $*\" >> /tmp/evil.log\n";
            fs::permissions (std::string ("/tmp/evil/") + tool, fs::perms (0755));
        }
    }

    const auto removed = runAsRoot ("remove kps klp3d --user kavrin", "PATH=/tmp/evil:$PATH ");
    EXPECT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
    EXPECT_FALSE (fs::exists ("/tmp/evil.log")) << slurp ("/tmp/evil.log");
    EXPECT_FALSE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
    EXPECT_FALSE (calls ("launchctl").empty()) << "the system's launchctl was asked";
}

TEST_F (Console, RootsShellTakesNothingFromTheCallersEnvironment)
{
    // Where /bin/sh is bash (as on macOS), it imports functions and options from the environment:
    // a function named cd would run as root at every folder.
    installEverything();
    const auto removed = runAsRoot (
        "remove kpksae --user kavrin",
        "unshare --mount sh -c 'mount --bind /usr/bin/bash \"$(readlink -f /bin/sh)\" && exec \"$0\" \"$@\"' "
        "env 'BASH_FUNC_cd%%=() { id -u >> /tmp/planted; builtin cd \"$@\"; }' SHELLOPTS=xtrace BASH_ENV=/tmp/planted-rc ");
    EXPECT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
    EXPECT_FALSE (fs::exists ("/tmp/planted")) << slurp ("/tmp/planted");
    EXPECT_FALSE (exists ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app"));
}

TEST_F (Console, ExitCodesMatchTheDisk)
{
    // A home folder that fails the home rule: its entries stay, and the run says so.
    installEverything();
    {
        AsRoot admin;
        ASSERT_EQ (::chown ("/home/kavrin", 0, 0), 0);
    }
    const auto unusable = runAsRoot ("remove preferences --user kavrin --json");
    {
        AsRoot admin;
        ::chown ("/home/kavrin", accountUid(), (gid_t) accountUid());
    }
    EXPECT_EQ (unusable.exitCode, 2) << unusable.output;
    const auto report = json (unusable);
    EXPECT_EQ (report["homes"][0]["usable"], false);
    const auto leftOut = report["leftOut"].get<std::vector<std::string>>();
    for (const auto& entry : preferences)
    {
        if (Kavrin::isHomeEntry (entry))
        {
            EXPECT_NE (std::find (leftOut.begin(), leftOut.end(), entry), leftOut.end()) << entry;
        }
    }
    EXPECT_TRUE (exists ("~/Library/Application Support/KavrinAudio"));
}

// With no file of them left, the named products' receipts are all that is tried: nothing else is
// touched, and the report says whose receipts the system still had.
TEST_F (Console, NamingOnlyProductsThatAreNotInstalledForgetsOnlyTheirReceipts)
{
    {
        AsRoot admin;
        std::ofstream ("/tmp/boost_interprocess") << "someone else's\n";
    }
    // A run cut short left Lift Pro 2D's receipts; the encoder's went with its files.
    installReceipts ({ &klp2d });
    std::vector<std::string> receipts;
    for (const auto* list : { &klp2d, &kpksae })
        for (const auto& entry : *list)
            if (Kavrin::isReceipt (entry))
                receipts.push_back ("pkgutil --forget " + entry);

    const auto removed = runAsRoot ("remove klp2d kpksae --user kavrin --json");
    EXPECT_EQ (removed.exitCode, 0) << removed.output;
    const auto report = json (removed);
    EXPECT_FALSE (report["nothingToDo"]);
    for (const auto& step : report["steps"])
        EXPECT_EQ (step["kind"], "forgetReceipt") << step;
    EXPECT_TRUE (fs::exists ("/tmp/boost_interprocess"));
    EXPECT_EQ (sorted (calls ("pkgutil")), sorted (receipts));
    EXPECT_TRUE (calls ("launchctl").empty());
    EXPECT_NE (report["notes"].dump().find ("forgot receipts of Kavrin-Lift Pro 2D"), std::string::npos) << report["notes"];
    EXPECT_EQ (report["notes"].dump().find ("Kavrin-Pak Encoder"), std::string::npos) << report["notes"];

    // Now the system no longer has them: nothing is said to be forgotten.
    const auto again = json (runAsRoot ("remove klp2d --json"));
    EXPECT_EQ (again["exitCode"], 0);
    EXPECT_EQ (again["notes"].dump().find ("forgot receipts"), std::string::npos) << again["notes"];
}

// The view's killall ends the processes of exactly that short name, and the step says ok only when
// one was there to end; a mode set by a test still wins over what runs.
TEST_F (Console, StoppingTheProcessEndsExactlyTheProcessesOfItsName)
{
    struct Case
    {
        const char* what;
        const char* running; // the short name of a process started for the case, if any
        const char* mode;
        std::string status;
        bool ended;
    };
    // clang-format off
    const Case cases[] = {
        { "a process of that short name",                  "Kavrin-Settings", "ok",      "ok",            true },
        { "a process whose name only begins the same",     "Kavrin-Setting",  "ok",      "nothing to do", false },
        { "a process of that name in another case",        "kavrin-settings", "ok",      "nothing to do", false },
        { "no process at all",                             nullptr,           "ok",      "nothing to do", false },
        { "a process of that name, the mode says missing", "Kavrin-Settings", "missing", "nothing to do", false },
        { "a process of that name, the mode says fail",    "Kavrin-Settings", "fail",    "failed",        false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        clear();
        install ({ &kps, &kps_klp3d });
        setToolMode ("killall", c.mode);
        std::optional<Running> process;
        if (c.running != nullptr)
        {
            process.emplace (c.running);
            ASSERT_EQ (process->shortName(), c.running) << c.what;
        }

        const auto report = json (runAsRoot ("remove kps --user kavrin --json"));
        ASSERT_EQ (report["processes"].size(), 1u) << c.what;
        EXPECT_EQ (report["processes"][0]["status"], c.status) << c.what << ": " << report["processes"][0];
        if (process && c.ended)
        {
            EXPECT_TRUE (process->terminated()) << c.what;
        }
        else if (process)
        {
            EXPECT_TRUE (process->stillRunning()) << c.what;
        }
    }
}

// Hosts list a removed Audio Unit until their session's registrar starts again. Each account runs
// its own: removing a product without a component leaves both alone, one whose component is there
// kills both as its last step (KILL, as plug-in installers do), and the report says so, step and
// note; a run that finds none running says "nothing to do".
TEST_F (Console, EveryAccountsRegistrarEndsOnlyWhenAComponentGoes)
{
    const auto registrarSteps = [] (const Json& report) {
        std::vector<Json> steps;
        for (const auto& step : report["steps"])
            if (step["kind"] == "endProcess")
                steps.push_back (step);
        return steps;
    };
    const auto killallCalls = [] {
        const auto all = calls ("killall");
        return std::count (all.begin(), all.end(), "killall -9 AudioComponentRegistrar");
    };

    clear();
    install ({ &klp2d, &preferences });
    {
        Running mine ("AudioComponentRegistrar"), others ("AudioComponentRegistrar", otherUid);
        ASSERT_EQ (others.shortName(), "AudioComponentR") << "the kernel's 15 bytes of its name";
        ASSERT_EQ (others.owner(), otherUid);

        const auto report = json (runAsRoot ("remove preferences --all-users --json"));
        EXPECT_EQ (report["exitCode"], 0) << report["warnings"];
        EXPECT_TRUE (registrarSteps (report).empty()) << report["steps"];
        EXPECT_EQ (killallCalls(), 0);
        EXPECT_EQ (report["notes"].dump().find ("AudioComponentRegistrar"), std::string::npos) << report["notes"];
        EXPECT_TRUE (mine.stillRunning());
        EXPECT_TRUE (others.stillRunning());

        const auto removed = runAsRoot ("remove klp2d --all-users");
        EXPECT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
        EXPECT_TRUE (mine.endedBy (SIGKILL)) << "the account's own registrar";
        EXPECT_TRUE (others.endedBy (SIGKILL)) << "the other account's registrar";
        EXPECT_EQ (killallCalls(), 1);
        // Its line comes after the receipts', as root ran it.
        const auto line = removed.output.find ("\nend process AudioComponentRegistrar: ok\n");
        EXPECT_NE (line, std::string::npos) << removed.output;
        EXPECT_LT (removed.output.rfind ("\nforget receipt "), line) << removed.output;
        EXPECT_NE (removed.errors.find (std::string ("note: ") + Kavrin::registrarEndedNote), std::string::npos) << removed.errors;
    }

    // Components go, but no host had started a registrar.
    install ({ &klp2d });
    const auto report = json (runAsRoot ("remove klp2d --all-users --json"));
    EXPECT_EQ (report["exitCode"], 0) << report["warnings"];
    const auto steps = registrarSteps (report);
    ASSERT_EQ (steps.size(), 1u) << report["steps"];
    EXPECT_EQ (steps[0]["target"], "AudioComponentRegistrar");
    EXPECT_EQ (steps[0]["status"], "nothing to do");
    EXPECT_EQ (report["steps"].back(), steps[0]) << "the last step";
    EXPECT_EQ (report["notes"].dump().find ("AudioComponentRegistrar"), std::string::npos) << report["notes"];
}

// macOS may keep listing stopped services under Login Items, and the only reset reaches every
// account: a run that stopped one says how to look and why the list stays; a run that found none
// loaded says nothing of it.
TEST_F (Console, ARunThatStoppedAServiceTellsOfLoginItems)
{
    struct Case
    {
        const char* what;
        bool loaded;
    };
    for (const auto& c : { Case { "the daemon was loaded", true }, Case { "nothing was loaded", false } })
    {
        clear();
        install ({ &kps, &kps_klp3d });
        if (c.loaded)
            loadService ("system/com.kavrin-audio.K360Host");
        const auto removed = runAsRoot ("remove kps --user kavrin");
        EXPECT_EQ (removed.exitCode, 0) << c.what << "\n" << removed.output << removed.errors;
        const auto note = removed.errors.find (std::string ("note: ") + Kavrin::loginItemsNote + "\n");
        EXPECT_EQ (note != std::string::npos, c.loaded) << c.what << "\n" << removed.errors;
    }
    EXPECT_NE (std::string (Kavrin::loginItemsNote).find ("sudo sfltool dumpbtm"), std::string::npos);
    EXPECT_NE (std::string (Kavrin::loginItemsNote).find ("sfltool resetbtm, resets every login item of every account"), std::string::npos);
}

// A second "remove all" finds nothing to act on: the first forgot every receipt and ended the
// process, so each of their lines says "nothing to do", and the run still ends with 0.
TEST_F (Console, RemoveAllAgainSaysNothingToDoForEveryReceiptAndTheProcess)
{
    installEverything();
    Running settings ("Kavrin-Settings");
    std::vector<std::string> receipts;
    for (const auto& named : Kavrin::namedLists())
        for (const auto& entry : *named.list)
            if (Kavrin::isReceipt (entry) && std::find (receipts.begin(), receipts.end(), entry) == receipts.end())
                receipts.push_back (entry);
    for (const auto& r : receipts)
        ASSERT_TRUE (hasReceipt (r)) << r << ": the installation laid it";

    const auto first = json (runAsRoot ("remove all --user kavrin --json"));
    EXPECT_EQ (first["exitCode"], 0) << first["warnings"];
    EXPECT_EQ (sorted (field (first["receipts"], "receipt")), sorted (receipts));
    for (const auto& r : first["receipts"])
        EXPECT_EQ (r["status"], "ok") << r;
    ASSERT_EQ (first["processes"].size(), 1u);
    EXPECT_EQ (first["processes"][0]["status"], "ok");
    EXPECT_TRUE (settings.terminated()) << "the process ended";
    for (const auto& r : receipts)
        EXPECT_FALSE (hasReceipt (r)) << r << " was forgotten";

    const auto again = runAsRoot ("remove all --user kavrin");
    EXPECT_EQ (again.exitCode, 0) << again.output << again.errors;
    for (const auto& r : receipts)
        EXPECT_NE (again.output.find ("forget receipt " + r + (Kavrin::isEarlierReleaseReceipt (r) ? " (earlier release)" : "") + ": nothing to do\n"),
                   std::string::npos)
            << r;
    EXPECT_NE (again.output.find ("stop process Kavrin-Settings: nothing to do\n"), std::string::npos) << again.output;
    // rm -Rf of what is gone answers ok; the services, the process and the receipts have nothing to do.
    std::istringstream lines (again.output);
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("stop ", 0) == 0 || line.rfind ("forget receipt ", 0) == 0)
        {
            EXPECT_EQ (line.find (": ok"), std::string::npos) << line;
        }
}

TEST_F (Console, AnOddBundlePathNeitherForgesLinesNorBreaksTheDocument)
{
    // A bundle whose folder name holds a line feed and bytes that are not UTF-8.
    const std::string odd = "/Applications/Odd\nremoved /Library\xff.app";
    copyOfTheBundle (odd);
    install ({ &kpksae });

    const auto text = runCommand (console (odd) + " plan kpksae --remove-uninstaller");
    EXPECT_EQ (text.exitCode, 0);
    EXPECT_NE (text.output.find ("remove /Applications/Odd\\nremoved /Library\\xff.app"), std::string::npos) << text.output;
    EXPECT_EQ (text.output.find ("\nremoved /Library"), std::string::npos) << "no forged line";

    AsRoot admin;
    const auto removed = runCommand (console (odd) + " remove kpksae --remove-uninstaller --json");
    EXPECT_EQ (removed.exitCode, 0) << removed.errors;
    const auto report = json (removed);
    const auto removedPaths = pathsWith (report, "removed");
    EXPECT_NE (std::find (removedPaths.begin(), removedPaths.end(), "/Applications/Odd\nremoved /Library\xef\xbf\xbd.app"), removedPaths.end())
        << "replaced, not thrown: " << report.dump (2);
    EXPECT_FALSE (fs::exists (odd));
}

TEST_F (Console, AllAlsoStopsAndRemovesTheHelperDaemonAndTheUninstallerGoesOnlyWhenAsked)
{
    installEverything();
    {
        AsRoot admin;
        Kavrin::Simulation::layOut (tester, false);
    }
    const std::string daemon = "/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist";
    ASSERT_TRUE (exists (daemon));

    // A copy of the bundle, so that the tests' own stays.
    const std::string copy = "/Applications/Tools/Kavrin-360 Uninstall.app";
    copyOfTheBundle (copy);

    AsRoot admin;
    const auto all = runCommand (console (copy) + " remove all --user kavrin --json");
    EXPECT_EQ (all.exitCode, 0) << all.output;
    EXPECT_FALSE (exists (daemon));
    ASSERT_FALSE (calls ("launchctl").empty());
    EXPECT_EQ (calls ("launchctl").front(), "launchctl print system/com.kavrin-audio.K360Host_shm");
    EXPECT_TRUE (fs::exists (copy)) << "the uninstaller stays unless asked";

    const auto itself = runCommand (console (copy) + " remove all --user kavrin --remove-uninstaller --json");
    EXPECT_EQ (itself.exitCode, 0) << itself.output;
    EXPECT_FALSE (fs::exists (copy));
    EXPECT_TRUE (fs::exists ("/Applications/Tools"));
}

// The daemon lives in launchd's system domain, the agent in each person's own session: both are
// stopped where they are loaded, and the line says what launchd then shows.
TEST_F (Console, TheServicesStopWhereLaunchdHasThemLoaded)
{
    const std::string daemon = "system/com.kavrin-audio.K360Host";
    const auto agent = [] (uid_t uid) { return "gui/" + std::to_string (uid) + "/com.kavrin-audio.Kavrin-Settings"; };

    struct Case
    {
        const char* what;
        std::vector<std::string> loaded, sessions;
        const char* mode;
        std::vector<std::string> statuses; // the daemon's, the agent's
        std::vector<std::string> stillLoaded;
    };
    const auto own = std::to_string (accountUid()), other = std::to_string (otherUid);
    // clang-format off
    const Case cases[] = {
        { "the daemon and the agent in two sessions", { daemon, agent (accountUid()), agent (otherUid) }, { own, other }, "ok",
          { "ok", "ok" }, {} },
        { "a session without the agent, an account without a session", { daemon, agent (accountUid()) }, { own, other }, "ok",
          { "ok", "ok" }, {} },
        { "nothing loaded anywhere", {}, { own }, "ok", { "nothing to do", "nothing to do" }, {} },
        { "a daemon that stays loaded", { daemon }, {}, "fail",
          { "failed", "nothing to do" }, { daemon } },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        clear();
        install ({ &kps, &kps_klp3d });
        {
            AsRoot admin;
            for (const auto& session : c.sessions)
                fs::create_directories ("/sandbox/launchd/gui/" + session);
            for (const auto& service : c.loaded)
            {
                fs::create_directories (fs::path ("/sandbox/launchd/" + service).parent_path());
                std::ofstream ("/sandbox/launchd/" + service) << "running\n";
            }
        }
        setToolMode ("launchctl", c.mode);

        const auto report = json (runAsRoot ("remove kps --user kavrin --json"));
        ASSERT_EQ (report["services"].size(), 2u) << c.what;
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ (report["services"][i]["status"], c.statuses[i]) << c.what << ": " << report["services"][i];
        for (const auto& service : c.loaded)
            EXPECT_EQ (fs::exists ("/sandbox/launchd/" + service),
                       std::find (c.stillLoaded.begin(), c.stillLoaded.end(), service) != c.stillLoaded.end())
                << c.what << ": " << service;
    }
}

TEST_F (Console, AllUsersTakesEveryPersonsHomeEachWithItsOwnRights)
{
    install ({ &preferences });
    installForTheOtherAccount ({ &preferences });
    const std::string theirs = std::string (otherHome) + "/Library/Application Support/KavrinAudio";
    ASSERT_TRUE (fs::exists (theirs));

    const auto planned = json (run ("plan preferences --all-users --json"));
    const auto removed = runAsRoot ("remove preferences --all-users --json");
    EXPECT_EQ (removed.exitCode, 0) << removed.output << removed.errors;
    const auto report = json (removed);

    EXPECT_EQ (field (report["homes"], "user"), (std::vector<std::string> { "kavrin", "kavrin-other" }));
    EXPECT_EQ (field (report["paths"], "path"), field (planned["paths"], "path"));
    std::vector<std::string> hands;
    for (const auto& step : report["steps"])
        if (step["kind"] == "removeAsAccount")
            hands.push_back (step["as"]);
    EXPECT_EQ (hands, (std::vector<std::string> { "kavrin", "kavrin-other" }));
    EXPECT_FALSE (fs::exists (theirs));
    EXPECT_FALSE (exists ("~/Library/Application Support/KavrinAudio"));

    // An account whose home fails the home rule is listed, and nothing of it goes.
    installForTheOtherAccount ({ &preferences });
    {
        AsRoot admin;
        ASSERT_EQ (::chown (otherHome, 0, 0), 0);
    }
    const auto unusable = runAsRoot ("remove preferences --all-users --json");
    {
        AsRoot admin;
        ::chown (otherHome, otherUid, otherUid);
    }
    EXPECT_EQ (unusable.exitCode, 2);
    EXPECT_EQ (json (unusable)["homes"][1]["usable"], false);
    EXPECT_TRUE (fs::exists (theirs));
}

TEST_F (Console, EachRemoveLeavesOneLineInALogOfRootsOwn)
{
    const std::string log = "/Library/Logs/Kavrin-360 Uninstall.log";
    install ({ &kpksae });
    ASSERT_EQ (runAsRoot ("remove kpksae").exitCode, 0);
    install ({ &kpksae });
    ASSERT_EQ (runAsRoot ("remove kpksae --json").exitCode, 0);

    std::ifstream in (log);
    std::vector<Json> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (Json::parse (line));
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[1]["arguments"], (std::vector<std::string> { "remove", "kpksae", "--json" }));
    EXPECT_EQ (lines[1]["removed"][0], "/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    EXPECT_EQ (lines[1]["exitCode"], 0);
    EXPECT_EQ (std::string (lines[1]["time"]).size(), 20u) << "ISO 8601, in UTC";

    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        { "a link", [&log] { fs::create_symlink ("/tmp/elsewhere.log", log); } },
        { "another account's file", [&log] { std::ofstream (log) << ""; ::chown (log.c_str(), otherUid, otherUid); } },
        { "a file others may write", [&log] { std::ofstream (log) << ""; fs::permissions (log, fs::perms (0666)); } },
    };
    for (const auto& c : cases)
    {
        {
            AsRoot admin;
            fs::remove (log);
            c.plant();
        }
        const auto sizeBefore = fs::is_regular_file (fs::symlink_status (log)) ? fs::file_size (log) : 0u;
        install ({ &kpksae });
        const auto removed = runAsRoot ("remove kpksae");
        EXPECT_EQ (removed.exitCode, 0) << c.what << ": a log that cannot be written changes nothing";
        EXPECT_NE (removed.errors.find ("no line was added to " + log), std::string::npos) << c.what << ": " << removed.errors;
        EXPECT_FALSE (exists ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app")) << c.what;
        EXPECT_FALSE (fs::exists ("/tmp/elsewhere.log")) << c.what;
        EXPECT_EQ (fs::is_regular_file (fs::symlink_status (log)) ? fs::file_size (log) : 0u, sizeBefore) << c.what << ": nothing appended";
    }

    // A second name elsewhere (any account may make one on a Mac) stops no line.
    {
        AsRoot admin;
        fs::remove (log);
        std::ofstream (log) << "";
        fs::permissions (log, fs::perms (0644));
        fs::create_hard_link (log, "/Library/a second name");
    }
    install ({ &kpksae });
    const auto again = runAsRoot ("remove kpksae");
    EXPECT_EQ (again.errors.find ("no line was added"), std::string::npos) << again.errors;
    EXPECT_GT (fs::file_size (log), 0u);
}

// What a deployment tool or another account can do around a run must not hang it, tear its log or
// change its decided exit code.
TEST_F (Console, AReaderThatGoesAwayOrAFifoAtTheLogsNameChangesNothing)
{
    const std::string log = "/Library/Logs/Kavrin-360 Uninstall.log";
    {
        // Reading nothing and closing: the report cannot be written, the decided 0 stays.
        install ({ &kpksae });
        AsRoot admin;
        const auto piped = runCommand ("{ (" + console() + " remove kpksae; echo $? > /tmp/.status) | head -c 0; }");
        EXPECT_EQ (slurp ("/tmp/.status"), "0\n") << piped.errors;
        EXPECT_FALSE (exists ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app"));
        EXPECT_NE (piped.errors.find ("the report could not be written whole"), std::string::npos) << piped.errors;
    }
    {
        // A FIFO where the log goes (the administrators' group may write /Library/Logs on a Mac).
        install ({ &kpksae });
        {
            AsRoot admin;
            fs::create_directories ("/Library/Logs");
            fs::remove (log);
            ASSERT_EQ (::mkfifo (log.c_str(), 0644), 0);
        }
        const auto removed = runAsRoot ("remove kpksae", "timeout 60 ");
        EXPECT_EQ (removed.exitCode, 0) << removed.errors;
        EXPECT_NE (removed.errors.find ("no line was added to " + log), std::string::npos) << removed.errors;
        AsRoot admin;
        fs::remove (log);
    }
}

// Runs in the ctest entry console_full_log, whose /Library/Logs is a small file system of its own.
TEST_F (Console, OnAFullDiskNoPartOfALineIsAdded)
{
    const std::string log = "/Library/Logs/Kavrin-360 Uninstall.log";
    struct statvfs disk {};
    if (::statvfs ("/Library/Logs", &disk) != 0 || disk.f_blocks * disk.f_frsize > 1024 * 1024)
        GTEST_SKIP() << "needs a small /Library/Logs (kavrin-sandbox --logs-size)";

    {
        AsRoot admin;
        // One whole line that ends near the end of its page, then the rest of the disk filled.
        const std::string first = "{\"note\":\"" + std::string (4000, 'x') + "\"}\n";
        std::ofstream (log, std::ios::trunc) << first;
        std::ofstream filler ("/Library/Logs/filler", std::ios::binary);
        const std::string block (4096, '\0');
        while (filler.write (block.data(), (std::streamsize) block.size()))
            filler.flush();
    }
    const auto before = slurp (log);

    installEverything();
    const auto removed = runAsRoot ("remove all --user kavrin");
    EXPECT_EQ (removed.exitCode, 0) << removed.errors;
    EXPECT_NE (removed.errors.find ("no line was added to " + log), std::string::npos) << removed.errors;
    EXPECT_EQ (slurp (log), before) << "the log keeps one whole JSON document a line";

    AsRoot admin;
    fs::remove ("/Library/Logs/filler");
}

// Runs in the ctest entry console_many_homes, with 60 more accounts (kavrin-u1…) whose homes hold
// every list's home entries: root's text grows
// with every home and must not depend on the size of one argument.
TEST_F (Console, SixtyHomesAndMoreAreRemovedInOneRun)
{
    std::vector<std::pair<std::string, uid_t>> homes;
    for (uid_t uid = 5001; uid <= 5100; ++uid)
        if (const auto* entry = ::getpwuid (uid); entry != nullptr && fs::is_directory (entry->pw_dir))
            homes.push_back ({ entry->pw_dir, uid });
    if (homes.size() < 60)
        GTEST_SKIP() << "needs kavrin-sandbox --accounts 60";

    // The view laid out every list's home entries in each of those homes, as their own.
    installEverything();
    for (const auto& [home, uid] : homes)
        ASSERT_TRUE (fs::exists (home + "/Library/Application Support/KavrinAudio")) << home;

    const auto removed = runAsRoot ("remove all --all-users --json");
    const auto report = json (removed);
    EXPECT_EQ (removed.exitCode, 0) << report["warnings"] << report["notes"];
    EXPECT_GE (report["homes"].size(), homes.size() + 2);
    for (const auto& [home, uid] : homes)
        EXPECT_FALSE (fs::exists (home + "/Library/Application Support/KavrinAudio")) << home;
}

// Another account names a folder of its own home "Operation not permitted" and makes it
// unremovable: the failure is said, but the administrator is not sent to App Management.
TEST_F (Console, ANameCannotForgeTheAppManagementHint)
{
    install ({ &preferences });
    installForTheOtherAccount ({ &preferences });
    const std::string trap = std::string (otherHome) + "/Library/Application Support/Kavrin Audio/Operation not permitted";
    {
        AsRoot admin;
        fs::create_directories (trap);
        std::ofstream (trap + "/x") << "x";
        giveTo (otherHome, otherUid, otherUid);
    }
    const Immutable stuck (trap + "/x");
    if (! stuck.set)
        GTEST_SKIP() << "the file system has no immutable flag";

    const auto removed = runAsRoot ("remove preferences --all-users --json");
    EXPECT_EQ (removed.exitCode, 2) << removed.errors;
    const auto report = json (removed);
    EXPECT_EQ (report["appManagement"]["blocked"], false) << report["warnings"];
    EXPECT_EQ (removed.errors.find ("App Management"), std::string::npos) << removed.errors;
}

TEST_F (Console, ARunningProToolsOrAnUnreadableProcessListRefuses)
{
    installEverything();
    {
        AsRoot admin;
        fs::copy_file ("/bin/sleep", "/tmp/Pro Tools");
    }
    const pid_t proTools = ::fork();
    if (proTools == 0)
    {
        ::execl ("/tmp/Pro Tools", "Pro Tools", "30", (char*) nullptr);
        ::_exit (127);
    }
    ::usleep (200000);

    const auto running = runAsRoot ("remove all --user kavrin --json");
    ::kill (proTools, SIGKILL);
    ::waitpid (proTools, nullptr, 0);

    EXPECT_EQ (running.exitCode, 3);
    const auto refusal = json (running);
    EXPECT_EQ (refusal["proTools"], "running");
    EXPECT_NE (refusal["error"].get<std::string>().find ("(process " + std::to_string (proTools) + ")"), std::string::npos) << refusal;
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
    EXPECT_TRUE (calls ("pkgutil").empty());

    // The plan says so too, and so does remove when the table cannot be read at all.
    const auto planned = run ("plan all --json");
    EXPECT_EQ (json (planned)["proTools"], "not running");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an instrumented program reads its own options and exit checks from /proc, so it cannot run without one";
#endif
    const auto blind = runAsRoot ("remove all --user kavrin", "unshare --mount sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"' ");
    EXPECT_EQ (blind.exitCode, 3) << blind.errors;
    EXPECT_NE (blind.errors.find ("the process list cannot be read"), std::string::npos) << blind.errors;
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
}

TEST_F (Console, RemoveNeedsRoot)
{
    installEverything();
    ASSERT_NE (::geteuid(), 0u);
    const auto refused = run ("remove klp3d --json");
    EXPECT_EQ (refused.exitCode, 77);
    EXPECT_EQ (json (refused)["exitCode"], 77);
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
}

TEST_F (Console, BadUsageIsSixtyFourWithADocumentToo)
{
    // clang-format off
    for (const char* arguments : {
             "", "frobnicate", "plan", "plan bogus", "remove kps bogus", "list kps", "plan kps --colour",
             "plan kps --user", "plan kps --user no-such-account", "remove kps --user kavrin --user kavrin-other",
             "plan kps --user kavrin --all-users", "list --remove-uninstaller" })
    // clang-format on
    {
        EXPECT_EQ (run (arguments).exitCode, 64) << arguments;
        const auto document = run (std::string (arguments) + " --json");
        EXPECT_EQ (document.exitCode, 64) << arguments;
        EXPECT_EQ (json (document)["exitCode"], 64) << arguments;
    }

    const auto error = run ("plan bogus");
    EXPECT_NE (error.errors.find ("kps, klp2d, klp3d, kpksae, kqzsae, kqzsad, preferences, templates or all"), std::string::npos) << error.errors;
    EXPECT_EQ (run ("--help").exitCode, 0);
    const auto version = run ("--version");
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output, std::string (KAVRIN_EXPECTED_VERSION) + "\n");
}

TEST_F (Console, AFailureOfTheProgramItselfStillWritesADocument)
{
    installEverything();
    // With four descriptors (and none inherited) there is none left for the pipe to root's shell.
    const auto failed = runAsRoot ("remove kpksae --json",
                                   "bash -c 'for f in /proc/$$/fd/*; do n=${f##*/}; ((n > 2)) && eval \"exec $n>&-\"; done; "
                                   "ulimit -n 4; exec \"$0\" \"$@\"' 2>/dev/null ");
    EXPECT_EQ (failed.exitCode, 1) << failed.output << failed.errors;
    EXPECT_EQ (json (failed)["exitCode"], 1);
}
} // namespace

#include <pwd.h>

namespace
{
TEST_F (Console, HelpAndVersionAnswerInADocumentWithJson)
{
    const auto usage = run ("--help");
    ASSERT_EQ (usage.exitCode, 0);

    for (const char* arguments : { "--help --json", "--json -h", "plan kps --help --json" })
    {
        const auto help = run (arguments);
        EXPECT_EQ (help.exitCode, 0) << arguments;
        const auto document = json (help);
        EXPECT_EQ (document["command"], "help") << arguments;
        EXPECT_EQ (document["exitCode"], 0) << arguments;
        EXPECT_EQ (document["usage"], usage.output) << arguments << ": the same text as without --json";
    }

    const auto version = run ("--version --json");
    EXPECT_EQ (version.exitCode, 0);
    const auto document = json (version);
    EXPECT_EQ (document["command"], "version");
    EXPECT_EQ (document["version"], KAVRIN_EXPECTED_VERSION);
    EXPECT_EQ (document["exitCode"], 0);
}

TEST_F (Console, BadUsageNamesTheCommandItRecognisedAndTheRealFault)
{
    struct Case
    {
        const char* arguments;
        Json command; // null when no command word was recognised
        std::string error;
    };
    // clang-format off
    const Case cases[] = {
        { "plan foo --json", "plan", "no product named 'foo'" },
        { "remove kps --user --json", "remove", "--user needs an account name" },
        { "plan kps --user --all-users --json", "plan", "--user needs an account name" },
        { "list --json --user", "list", "--user needs an account name" },
        { "list --colour --json", "list", "unknown option --colour" },
        { "--colour plan kps --json", "plan", "unknown option --colour" },
        { "plan kps --user no-such-account --json", "plan", "no account named 'no-such-account'" },
        { "frobnicate --json", nullptr, "unknown command frobnicate" },
        { "--json", nullptr, "no command given" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        const auto r = run (c.arguments);
        EXPECT_EQ (r.exitCode, 64) << c.arguments;
        const auto document = json (r);
        EXPECT_EQ (document["command"], c.command) << c.arguments;
        EXPECT_EQ (document["error"].get<std::string>().rfind (c.error, 0), 0u) << c.arguments << ": " << document["error"];
        EXPECT_NE (r.errors.find ("kavrin-uninstall: " + c.error), std::string::npos) << c.arguments << ": " << r.errors;
    }
}

TEST_F (Console, TheUsageDescribesEveryOptionAndSaysApartWhatHappensWithoutAHomeOption)
{
    const auto usage = run ("--help").output;
    const auto synopsis = usage.substr (0, usage.find ("\n\n"));
    for (const char* option : { "--user NAME", "--all-users", "--remove-uninstaller", "--json", "--help", "--version" })
    {
        ASSERT_NE (synopsis.find (option), std::string::npos) << option;
        EXPECT_NE (usage.find (std::string ("\n  ") + option + " "), std::string::npos) << option << " has no entry of its own";
    }

    // A paragraph of its own, not a line run on from the last option's entry.
    EXPECT_NE (usage.find ("\n\n  Without --user or --all-users, remove touches no home folder"), std::string::npos) << usage;
}

// Run as root (a deployment tool's way) without --user or --all-users, list and plan look at the
// homes that remove would touch: none, and they say so, whatever HOME holds.
TEST_F (Console, AsRootWithoutAHomeOptionListAndPlanLookAtTheHomesRemoveWould)
{
    ASSERT_STREQ (std::getenv ("HOME"), "/home/kavrin");
    for (const char* arguments : { "list --json", "plan kps --json" })
    {
        const auto r = runAsRoot (arguments);
        EXPECT_EQ (r.exitCode, 0) << arguments << ": " << r.errors;
        const auto document = json (r);
        EXPECT_TRUE (document["homes"].empty()) << arguments << ": " << document["homes"];
        EXPECT_NE (document["notes"].dump().find ("no home folder took part"), std::string::npos) << arguments;
    }

    const auto text = runAsRoot ("list");
    EXPECT_NE (text.errors.find ("note: no home folder took part"), std::string::npos) << text.errors;
    EXPECT_EQ (text.errors.find ("(none)"), std::string::npos) << text.errors;
}
} // namespace

// Removing the suite and the two lifts one at a time, in any order, ends with all three gone: a
// removal may keep a folder for another product's entries, and the last of them takes it with the
// shared lists, their files and the services. One installation per order.
namespace
{
struct OrderCase
{
    const char* what;
    std::vector<std::string> products;
};

struct ConsoleOneByOne : Console, ::testing::WithParamInterface<OrderCase>
{};

// Whether `path` lies below an entry of any catalogue list in the account's home or the system's.
bool belowAnEntry (const std::string& path)
{
    for (const auto& named : Kavrin::namedLists())
        for (const auto& entry : *named.list)
            if (! Kavrin::isReceipt (entry) && path.rfind (absolute (entry) + "/", 0) == 0)
                return true;
    return false;
}

TEST_P (ConsoleOneByOne, EveryOrderEndsWithTheThreeGoneAndTheServicesStopped)
{
    const auto decoys = installEverything();
    const std::string daemon = "system/com.kavrin-audio.K360Host";
    const std::string agent = "gui/" + std::to_string (accountUid()) + "/com.kavrin-audio.Kavrin-Settings";
    loadService (daemon);
    loadService (agent);
    Running settings ("Kavrin-Settings");
    ASSERT_EQ (settings.shortName(), "Kavrin-Settings");

    for (const auto& product : GetParam().products)
    {
        const auto removed = runAsRoot ("remove " + product + " --user kavrin");
        EXPECT_EQ (removed.exitCode, 0) << "remove " << product << "\n"
                                        << removed.output << removed.errors;
    }

    const auto list = json (run ("list --json"));
    for (const auto& p : list["products"])
    {
        const bool removed = std::find (GetParam().products.begin(), GetParam().products.end(), p["name"].get<std::string>()) != GetParam().products.end();
        EXPECT_EQ (p["installed"], ! removed) << p;
        if (removed)
        {
            EXPECT_TRUE (p["onDisk"].empty()) << p;
        }
    }

    EXPECT_FALSE (isLoaded (daemon));
    EXPECT_FALSE (isLoaded (agent));
    EXPECT_TRUE (settings.terminated()) << "the settings agent's process was stopped";
    for (const char* entry : { "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist",
                               "/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist",
                               "/Library/Application Support/Kavrin Audio/Kavrin-Settings.app",
                               "/Library/Application Support/Kavrin Audio/Processors" })
        EXPECT_FALSE (exists (entry)) << entry;
    EXPECT_TRUE (exists ("/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml")) << "the preferences stay";

    for (const auto& d : decoys)
    {
        if (! belowAnEntry (d))
        {
            EXPECT_TRUE (fs::exists (fs::symlink_status (d))) << "decoy " << d;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Orders, ConsoleOneByOne, ::testing::Values (
    OrderCase { "kps_klp3d_klp2d", { "kps", "klp3d", "klp2d" } },
    OrderCase { "kps_klp2d_klp3d", { "kps", "klp2d", "klp3d" } },
    OrderCase { "klp2d_kps_klp3d", { "klp2d", "kps", "klp3d" } },
    OrderCase { "klp2d_klp3d_kps", { "klp2d", "klp3d", "kps" } },
    OrderCase { "klp3d_kps_klp2d", { "klp3d", "kps", "klp2d" } },
    OrderCase { "klp3d_klp2d_kps", { "klp3d", "klp2d", "kps" } }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

// A home asked for that cannot take part: nobody's is missing, root's is not a person's. list
// still tells the truth of every other place (exit 0) and names it; plan and remove are short of
// it (exit 2) and say so on their last line.
TEST_F (Console, AHomeThatCannotTakePartIsNamedOnTheLastLineAndInTheDocument)
{
    struct Case
    {
        const char* what;
        std::string arguments;
        bool asRoot, installed;
        int exitCode;
        std::string home; // as the warning and the last line name it
        std::string lastLineEnd; // the text's last line begins "incomplete: " and ends so; "": list's products
    };
    const auto homeOf = [] (const char* name) { return "the home folder of " + std::string (name) + " (" + ::getpwnam (name)->pw_dir + ")"; };
    const auto nobody = homeOf ("nobody"), root = homeOf ("root");
    // clang-format off
    const Case cases[] = {
        { "plan for nobody",                  "plan kps --user nobody",     false, true,  2, nobody, "); " + nobody + " cannot take part" },
        { "list for root",                    "list --user root",           false, true,  0, root,   "" },
        { "remove for nobody",                "remove kps --user nobody",   true,  true,  2, nobody, " refused; " + nobody + " took no part" },
        { "remove for nobody, nothing to do", "remove klp3d --user nobody", true,  false, 2, nobody, "incomplete: " + nobody + " took no part" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        for (const bool asJson : { false, true })
        {
            clear();
            if (c.installed)
                install ({ &kps, &kps_klp3d });
            const auto arguments = c.arguments + (asJson ? " --json" : "");
            const auto r = c.asRoot ? runAsRoot (arguments) : run (arguments);
            EXPECT_EQ (r.exitCode, c.exitCode) << c.what << ": " << arguments << "\n"
                                               << r.output << r.errors;
            if (asJson)
            {
                const auto document = json (r);
                EXPECT_EQ (document["exitCode"], c.exitCode) << c.what;
                EXPECT_NE (document["warnings"].dump().find (c.home), std::string::npos) << c.what << ": " << document["warnings"];
                if (document["command"] == "list")
                {
                    EXPECT_EQ (document["refusedHomes"], Json::array ({ c.home })) << c.what;
                    EXPECT_EQ (document["products"][0]["installed"], true) << c.what << ": the rest is still told";
                }
                continue;
            }

            EXPECT_NE (r.errors.find ("warning: " + c.home + " is not a usable folder"), std::string::npos) << c.what << "\n"
                                                                                                            << r.errors;
            if (c.lastLineEnd.empty())
                continue;
            const auto last = lastLineOf (r.output);
            EXPECT_EQ (last.rfind ("incomplete: ", 0), 0u) << c.what << ": " << last;
            EXPECT_TRUE (last.size() >= c.lastLineEnd.size()
                         && last.compare (last.size() - c.lastLineEnd.size(), c.lastLineEnd.size(), c.lastLineEnd) == 0)
                << c.what << ": " << last;
        }
    }
}
} // namespace

// What another account can do around a run as root (stop its own step, lock the log it may read,
// rename entries in a folder it may write) and how the console itself may end must neither hold the
// run, nor let anything of it outlive the console, nor make it remove what it did not plan.
namespace
{
const std::string logFile = "/Library/Logs/Kavrin-360 Uninstall.log";

std::vector<Json> logLines()
{
    std::ifstream in (logFile);
    std::vector<Json> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (Json::parse (line));
    return lines;
}

// Polls until `done` says so or the time is up; returns whether it did.
bool within (double seconds, const std::function<bool()>& done, double every = 0.02)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    for (;;)
    {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::usleep ((useconds_t) (every * 1e6));
    }
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += "\n  " + l;
    return text;
}

// One of the view's processes (the view has a process namespace of its own).
struct Process
{
    pid_t pid = 0, session = 0;
    uid_t uid = 0;
    char state = '?';
    std::string name, commandLine;
};

// A process can end while its file under /proc is read: the read then fails (ESRCH), and the
// stream buffer throws past istreambuf_iterator. Such a process is gone: nothing to read.
std::string procFile (const std::string& path)
{
    try
    {
        return slurp (path);
    }
    catch (const std::ios_base::failure&)
    {
        return {};
    }
}

std::vector<Process> viewProcesses()
{
    std::vector<Process> all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator ("/proc", ec))
    {
        const auto pid = entry.path().filename().string();
        if (pid.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        const auto stat = procFile ("/proc/" + pid + "/stat");
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size())
            continue; // gone meanwhile
        Process p;
        p.pid = (pid_t) std::stol (pid);
        p.name = stat.substr (open + 1, close - open - 1);
        std::istringstream rest (stat.substr (close + 2));
        pid_t parent = 0, group = 0;
        rest >> p.state >> parent >> group >> p.session;
        struct stat owner = {};
        p.uid = ::stat (entry.path().c_str(), &owner) == 0 ? owner.st_uid : (uid_t) -1;
        p.commandLine = procFile ("/proc/" + pid + "/cmdline");
        std::replace (p.commandLine.begin(), p.commandLine.end(), '\0', ' ');
        all.push_back (p);
    }
    return all;
}

bool isRootsShell (const Process& p)
{
    // Root's shell and each subshell of it (the watcher, a step's timer) read the text from here.
    return p.commandLine.rfind ("sh /dev/fd/3", 0) == 0;
}

// What still runs of a run: root's shell and its subshells, sudo, rm, and anything else in the
// run's session (the timer's sleep).
std::vector<std::string> leftoversOfTheRun (pid_t session)
{
    std::vector<std::string> left;
    for (const auto& p : viewProcesses())
        if (p.state != 'Z' && (isRootsShell (p) || p.name == "sudo" || p.name == "rm" || (session > 0 && p.session == session)))
            left.push_back (std::to_string (p.pid) + " " + p.name + " (" + p.state + "): " + p.commandLine.substr (0, 80));
    return left;
}

// The run's files: root's text, the run's own folder, a step's folder.
std::vector<std::string> filesOfTheRun()
{
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator ("/tmp", ec))
        for (const char* prefix : { "kavrin-uninstall.", "kavrin-run.", "kavrin-step." })
            if (entry.path().filename().string().rfind (prefix, 0) == 0)
                left.push_back (entry.path());
    return left;
}

// Only for a test that failed: what its run left running must not reach the next test.
void endWhatIsLeftOfTheRun()
{
    AsRoot admin;
    // By short name, which the kernel cuts to 15 characters.
    for (const auto& p : viewProcesses())
        if (isRootsShell (p) || p.uid == otherUid || p.name == "sudo" || p.name == "rm" || p.name == "script"
            || p.name == std::string ("kavrin-uninstall").substr (0, 15))
            ::kill (p.pid, SIGKILL);
}

// A process of kavrin-other's, started from this test: `body` runs with that account's ids alone.
// Killed and reaped at the end of the scope.
struct AsOtherAccount
{
    explicit AsOtherAccount (const std::function<void()>& body)
    {
        pid = ::fork();
        if (pid == 0)
        {
            const gid_t gid = otherUid;
            if (::setresuid (0, 0, 0) != 0 || ::setgroups (1, &gid) != 0 || ::setresgid (gid, gid, gid) != 0
                || ::setresuid (otherUid, otherUid, otherUid) != 0)
                ::_exit (126);
            body();
            ::_exit (127);
        }
    }

    ~AsOtherAccount() { end(); }

    void end()
    {
        if (pid <= 0)
            return;
        AsRoot admin;
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    AsOtherAccount (const AsOtherAccount&) = delete;
    AsOtherAccount& operator= (const AsOtherAccount&) = delete;

    pid_t pid = -1;
};

// kavrin-other's home holds the preferences, with enough in them that its rm is still at work when
// the account stops it, as it may stop any process of its own; the stopper keeps at it.
struct AnAccountThatStopsItsOwnRm
{
    AnAccountThatStopsItsOwnRm()
    {
        install ({ &preferences });
        Console::installForTheOtherAccount ({ &preferences });
        const std::string theirs = std::string (otherHome) + "/Library/Application Support/KavrinAudio";
        {
            AsRoot admin;
            fs::create_directories (theirs + "/many");
            for (int i = 0; i < 40000; ++i)
                std::ofstream (theirs + "/many/" + std::to_string (i));
            giveTo (otherHome, otherUid, otherUid);
        }
        stopper.emplace ([] {
            ::execl ("/bin/sh", "sh", "-c", "while :; do /usr/bin/pkill -STOP -u 4243 -x rm; /bin/sleep 0.01; done", (char*) nullptr);
        });
    }

    ~AnAccountThatStopsItsOwnRm()
    {
        stopper.reset();
        endWhatIsLeftOfTheRun();
    }

    std::optional<AsOtherAccount> stopper;
};

// The console as root in the background, its output in files, for a test that signals it.
struct Background
{
    explicit Background (const std::vector<std::string>& words)
    {
        const auto program = (fs::path (runningBundle()) / "Contents/MacOS/kavrin-uninstall").string();
        std::vector<std::string> all { program };
        all.insert (all.end(), words.begin(), words.end());
        std::vector<char*> arguments;
        for (auto& w : all)
            arguments.push_back (w.data());
        arguments.push_back (nullptr);

        pid = ::fork();
        if (pid == 0)
        {
            if (::setresuid (0, 0, 0) != 0 || ::setresgid (0, 0, 0) != 0)
                ::_exit (126);
            const int out = ::open (outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open (errFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2 (out, 1) < 0 || ::dup2 (err, 2) < 0)
                ::_exit (126);
            ::execv (arguments[0], arguments.data());
            ::_exit (127);
        }
    }

    ~Background()
    {
        if (pid > 0 && ! reaped)
        {
            AsRoot admin;
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool endedWithin (double seconds)
    {
        return within (seconds, [this] { return reaped || (reaped = ::waitpid (pid, &status, WNOHANG) == pid); });
    }

    Run result() const { return { slurp (outFile), slurp (errFile), WIFEXITED (status) ? WEXITSTATUS (status) : -1 }; }

    Background (const Background&) = delete;
    Background& operator= (const Background&) = delete;

    static constexpr const char* outFile = "/tmp/.console-test-background-out";
    static constexpr const char* errFile = "/tmp/.console-test-background-errors";
    uid_t as;
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};

// From a terminal (script gives the console one) and with sudo's use_pty, which Debian's sudoers
// sets: were root's shell on that terminal, sudo would stop the console with it when the account
// stops its rm, and the step's timer would never fire. In a session of its own, the step times out.
TEST_F (Console, FromATerminalAnAccountThatStopsItsOwnStepCannotFreezeTheRun)
{
    const AnAccountThatStopsItsOwnRm stopper;
    const auto command = console() + " remove preferences --all-users --step-time-limit 2";
    const auto removed = [&command] {
        AsRoot admin;
        return runCommand ("timeout -k 5 30 script -qec " + Kavrin::quoteForShell (command) + " /dev/null </dev/null");
    }();
    ASSERT_NE (removed.exitCode, 124) << "the run froze: " << removed.output << removed.errors;
    EXPECT_EQ (removed.exitCode, 2) << removed.output << removed.errors;
    EXPECT_NE (removed.output.find ("timed out after 2 s"), std::string::npos) << removed.output;
    EXPECT_FALSE (exists ("~/Library/Application Support/KavrinAudio")) << "the account's own home still went";
    EXPECT_TRUE (leftoversOfTheRun (0).empty()) << joined (leftoversOfTheRun (0));
}

// kavrin-other may read the log, so it may hold a shared lock on it for as long as it likes: a run
// still adds its line at once, whether it removed, refused or had nothing to do.
TEST_F (Console, AnotherAccountsLockOnTheLogHoldsNoRun)
{
    struct Case
    {
        const char* what;
        std::function<void()> before;
        bool proToolsRuns;
        int exitCode;
        Json nothingToDo; // null in a refusal's document
    };
    // clang-format off
    const Case cases[] = {
        { "a removal",                      [] { install ({ &kpksae }); }, false, 0, false },
        { "nothing to do",                  [] {},                         false, 0, true },
        { "a refusal while Pro Tools runs", [] { install ({ &kpksae }); }, true,  3, nullptr },
    };
    // clang-format on
    {
        AsRoot admin;
        fs::create_directories ("/Library/Logs");
        std::ofstream (logFile, std::ios::app);
        fs::permissions (logFile, fs::perms (0644));
    }
    const AsOtherAccount holder ([] {
        ::execl ("/usr/bin/flock", "flock", "-s", logFile.c_str(), "/bin/sleep", "100", (char*) nullptr);
    });
    const auto held = [] {
        const int fd = ::open (logFile.c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        ::close (fd);
        return ! free;
    };
    ASSERT_TRUE (within (5, held)) << "kavrin-other holds no lock on the log";

    for (const auto& c : cases)
    {
        c.before();
        std::optional<Running> proTools;
        if (c.proToolsRuns)
            proTools.emplace ("Pro Tools");
        const auto before = logLines().size();
        const auto start = std::chrono::steady_clock::now();
        const auto removed = runAsRoot ("remove kpksae --json", "timeout -k 5 20 ");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        ASSERT_NE (removed.exitCode, 124) << c.what << ": the run waited for the account's lock";
        EXPECT_EQ (removed.exitCode, c.exitCode) << c.what << ": " << removed.errors;
        EXPECT_EQ (json (removed).value ("nothingToDo", Json()), c.nothingToDo) << c.what;
        EXPECT_LT (took.count(), 5.0) << c.what;
        EXPECT_EQ (removed.errors.find ("no line was added"), std::string::npos) << c.what << ": " << removed.errors;
        const auto lines = logLines();
        ASSERT_EQ (lines.size(), before + 1) << c.what;
        EXPECT_EQ (lines.back()["arguments"], (std::vector<std::string> { "remove", "kpksae", "--json" })) << c.what;
        EXPECT_EQ (lines.back()["exitCode"], c.exitCode) << c.what;
        EXPECT_TRUE (held()) << c.what << ": the account's lock is still there, and did not matter";
    }
}

struct EndingCase
{
    const char* what;
    int signal;
};

struct ConsoleEnding : Console, ::testing::WithParamInterface<EndingCase>
{};

// The console ended by a signal while an account's step sits stopped and its timer runs: whatever
// ended it, nothing of the run is left behind (no root shell, watcher, timer, sleep, sudo or rm, no
// file in /tmp); INT and TERM end the run at once and still say so, in the report and the log.
TEST_P (ConsoleEnding, NothingOfTheRunOutlivesTheConsole)
{
    const auto& c = GetParam();
    const AnAccountThatStopsItsOwnRm stopper;
    Background run ({ "remove", "preferences", "--all-users", "--step-time-limit", "60", "--json" });

    pid_t session = 0;
    const auto sitsInTheStoppedStep = [&session] {
        const auto all = viewProcesses();
        const auto stoppedRm = std::any_of (all.begin(), all.end(), [] (const auto& p) { return p.name == "rm" && p.state == 'T'; });
        for (const auto& p : all)
            if (stoppedRm && isRootsShell (p) && p.session == p.pid)
                session = p.pid;
        return session > 0;
    };
    ASSERT_TRUE (within (30, sitsInTheStoppedStep)) << c.what << ": the account's rm never stopped in a run";
    // What must go: the step's timer sleeps in the run's session, sudo waits on the stopped rm.
    const auto timerAndSudoRun = [session] {
        const auto all = viewProcesses();
        return std::any_of (all.begin(), all.end(), [session] (const auto& p) { return p.name == "sleep" && p.session == session; })
               && std::any_of (all.begin(), all.end(), [] (const auto& p) { return p.name == "sudo"; });
    };
    ASSERT_TRUE (within (3, timerAndSudoRun)) << c.what << joined (leftoversOfTheRun (session));
    ASSERT_FALSE (filesOfTheRun().empty()) << c.what << ": the run's own folder";

    {
        AsRoot admin;
        ASSERT_EQ (::kill (run.pid, c.signal), 0);
    }
    ASSERT_TRUE (run.endedWithin (10)) << c.what << ": the console did not end";
    EXPECT_TRUE (within (5, [session] { return leftoversOfTheRun (session).empty(); })) << c.what << joined (leftoversOfTheRun (session));
    EXPECT_TRUE (within (5, [] { return filesOfTheRun().empty(); })) << c.what << joined (filesOfTheRun());

    if (c.signal == SIGKILL)
    {
        EXPECT_TRUE (WIFSIGNALED (run.status) && WTERMSIG (run.status) == SIGKILL) << c.what;
        return;
    }
    const auto ended = run.result();
    EXPECT_EQ (ended.exitCode, 2) << c.what << ": " << ended.errors;
    const auto report = json (ended);
    const auto stoppedBy = std::string ("stopped by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM");
    EXPECT_NE (report["warnings"].dump().find (stoppedBy), std::string::npos) << c.what << ": " << report["warnings"];
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 1u) << c.what << ": " << ended.errors;
    EXPECT_EQ (lines.back()["exitCode"], 2) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Signals, ConsoleEnding, ::testing::Values (
    EndingCase { "killed", SIGKILL },
    EndingCase { "interrupted", SIGINT },
    EndingCase { "terminated", SIGTERM }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

struct SwapCase
{
    const char* what;
    bool beforeThePlan; // or only once root's shell runs, the plan made
    useconds_t pause; // between two renames
    bool once; // one swap only, or swaps until the run is over
    int runs;
};

struct ConsoleSwaps : Console, ::testing::WithParamInterface<SwapCase>
{};

// In a folder others may write without the sticky bit, kavrin-other swaps the suite's plug-in with
// another vendor's by renames while remove runs, run after run: root removes only the entry that had
// the suite's name when the plan looked, so once the plan is made the other vendor's bundle survives
// every run whole, under one of the names the swaps use or in a step's own folder that the report
// names (never inside another bundle, which a later run would take with it), and a report that says
// removed, or a step that says ok, is true. Swapped before the plan, the other vendor's bundle was
// the suite's by name when the plan looked: then it alone may go, never both.
TEST_P (ConsoleSwaps, EntriesSwappedUnderRootsFeetAreNeverTakenForTheSuites)
{
    const auto& c = GetParam();
    const std::string vst = "/Library/Audio/Plug-Ins/VST";
    const std::string suite = vst + "/KavrinliftPro2D.vst", other = vst + "/OtherVendor.vst", aside = vst + "/.aside";
    const std::string theirs = "another vendor's\n";
    const auto layOut = [&] {
        clear();
        install ({ &klp2d });
        AsRoot admin;
        fs::create_directories (other);
        std::ofstream (other + "/keep-me") << theirs;
        fs::permissions (vst, fs::perms (0777));
    };
    // Every entry whose name begins so below the folder, root's own step folders included.
    const auto whereIs = [&vst] (const std::string& name) {
        AsRoot admin;
        std::vector<fs::path> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator (vst, ec); ! ec && it != fs::recursive_directory_iterator(); it.increment (ec))
            if (it->path().filename().string().rfind (name, 0) == 0)
                found.push_back (it->path());
        return found;
    };
    // The plan may list the entry more than once (two of the product's lists name it): each such
    // step tries it again, by the same identity.
    const auto stepsFor = [&suite] (const Json& report) {
        std::vector<Json> steps;
        for (const auto& step : report["steps"])
            if (step.contains ("paths") && std::find (step["paths"].begin(), step["paths"].end(), suite) != step["paths"].end())
                steps.push_back (step);
        return steps;
    };
    const auto readAsRoot = [] (const fs::path& file) {
        AsRoot admin;
        return slurp (file);
    };
    const auto outcomeOf = [&suite] (const Json& report) {
        for (const auto& p : report["paths"])
            if (p["path"] == suite)
                return p["outcome"].get<std::string>();
        return std::string();
    };

    {
        // Nobody interferes: the suite's entry goes, the other vendor's stays, no step folder is left.
        layOut();
        const auto removed = runAsRoot ("remove klp2d --json");
        const auto report = json (removed);
        EXPECT_EQ (removed.exitCode, 0) << report["warnings"];
        ASSERT_FALSE (stepsFor (report).empty()) << report["steps"];
        EXPECT_EQ (stepsFor (report)[0]["status"], "ok") << report["steps"];
        EXPECT_EQ (outcomeOf (report), "removed");
        EXPECT_FALSE (exists (suite));
        EXPECT_EQ (slurp (other + "/keep-me"), theirs);
        EXPECT_TRUE (whereIs (".kavrin-step.").empty());
    }

    std::map<std::string, int> outcomes;
    for (int i = 0; i < c.runs; ++i)
    {
        layOut();
        int go[2];
        ASSERT_EQ (::pipe (go), 0);
        const auto from = suite.c_str(), to = other.c_str(), by = aside.c_str();
        const auto pause = c.pause;
        const auto once = c.once;
        AsOtherAccount swapper ([go, from, to, by, pause, once] {
            char start;
            ::close (go[1]);
            if (::read (go[0], &start, 1) != 1)
                return;
            do
                for (const auto& [a, b] : { std::pair { to, by }, std::pair { from, to }, std::pair { by, from } })
                {
                    ::rename (a, b);
                    if (pause > 0)
                        ::usleep (pause);
                }
            while (! once);
        });
        ::close (go[0]);
        const auto swapNow = [&go] {
            [[maybe_unused]] const auto written = ::write (go[1], "x", 1);
            ::close (go[1]);
        };
        if (c.beforeThePlan)
        {
            swapNow();
            ASSERT_TRUE (within (5, [&suite] { return fs::exists (suite + "/keep-me"); })) << "the names are not being swapped";
        }
        Background run ({ "remove", "klp2d", "--json" });
        if (! c.beforeThePlan)
        {
            const auto rootsShellRuns = [&run] {
                const auto all = viewProcesses();
                return std::any_of (all.begin(), all.end(), isRootsShell) || run.endedWithin (0);
            };
            EXPECT_TRUE (within (10, rootsShellRuns, 0.001)) << "run " << i << ": root's shell never ran";
            swapNow();
        }
        ASSERT_TRUE (run.endedWithin (30)) << "run " << i;
        swapper.end();

        const auto report = json (run.result());
        std::string said = "run " + std::to_string (i) + ":", errors;
        std::set<std::string> statuses;
        for (const auto& step : stepsFor (report))
        {
            const auto status = step["status"].get<std::string>();
            const auto error = step.value ("error", std::string());
            said += " " + status + (error.empty() ? "" : " (" + error + ")") + ",";
            statuses.insert (error.find ("kept in") != std::string::npos ? "kept" : status);
            errors += error + "\n";
        }
        said += " then " + outcomeOf (report);
        for (const char* outcome : { "ok", "kept", "refused", "failed", "nothing to do" })
            if (statuses.count (outcome) != 0)
            {
                ++outcomes[outcome];
                break;
            }

        const auto kept = whereIs ("keep-me");
        // Swapped before the plan, the other vendor's bundle may have had the suite's name when the
        // plan looked: its Info.plist does not prove it the suite's, so it is kept all the same.
        if (stepsFor (report).empty() && outcomeOf (report) == "refused")
            ++outcomes["kept unproven"];
        ASSERT_EQ (kept.size(), 1u) << said << ": the other vendor's bundle is gone";
        EXPECT_EQ (readAsRoot (kept[0]), theirs) << said;
        const auto bundle = kept[0].parent_path(), in = bundle.parent_path();
        EXPECT_TRUE (bundle.filename() == "KavrinliftPro2D.vst" || bundle.filename() == "OtherVendor.vst" || bundle.filename() == ".aside")
            << said << ": " << kept[0];
        EXPECT_TRUE (in == vst || (in.parent_path() == vst && errors.find ("kept in " + in.string()) != std::string::npos))
            << said << ": " << kept[0];
        for (const auto& folder : whereIs (".kavrin-step."))
            EXPECT_NE (errors.find ("kept in " + folder.string()), std::string::npos) << said << ": " << folder << " was left unsaid";
        const auto suites = whereIs ("Info.plist");
        if (statuses.count ("ok") != 0 || outcomeOf (report) == "removed")
        {
            EXPECT_TRUE (suites.empty()) << said << ": the suite's bundle is still at " << suites[0];
        }
    }
    std::cout << c.what << ": " << outcomes["ok"] << " removed, " << outcomes["refused"] << " refused, " << outcomes["kept"]
              << " kept, " << outcomes["failed"] << " failed, " << outcomes["nothing to do"] << " found nothing, "
              << outcomes["kept unproven"] << " kept the bundle named as the suite's at the plan, unproven\n";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Renames, ConsoleSwaps, ::testing::Values (
    SwapCase { "swapped_once_roots_shell_runs",                        false, 0,    false, 20 },
    SwapCase { "swapped_once_roots_shell_runs_a_rename_a_millisecond", false, 1000, false, 10 },
    SwapCase { "swapped_from_before_the_plan",                         true,  0,    false, 10 },
    SwapCase { "swapped_once_and_for_all_before_the_plan",             true,  0,    true,  1 }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

// The suite's plug-in folders as many machines have them: root's, open to all, no sticky bit.
const std::vector<std::string> pluginFolders { "/Library/Audio/Plug-Ins/VST", "/Library/Audio/Plug-Ins/Components",
                                               "/Library/Application Support/Avid/Audio/Plug-Ins",
                                               "/Library/Application Support/Digidesign/Plug-Ins", "/Applications/ProTools_3PDev/Plug-Ins" };

void openThePluginFoldersToAll()
{
    AsRoot admin;
    for (const auto& folder : pluginFolders)
        if (fs::exists (folder))
            fs::permissions (folder, fs::perms (0777));
}

// Every entry in a step folder of root's in those folders, and each empty step folder.
std::vector<std::string> inStepFolders()
{
    AsRoot admin;
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& folder : pluginFolders)
        for (const auto& entry : fs::directory_iterator (folder, ec))
            if (entry.path().filename().string().rfind (".kavrin-step.", 0) == 0)
            {
                found.push_back (entry.path().string() + "/");
                for (const auto& inside : fs::directory_iterator (entry.path(), ec))
                    found.push_back (inside.path().string());
            }
    return found;
}

std::string readAsRootFile (const std::string& file)
{
    AsRoot admin;
    return slurp (file);
}

std::string outcomeIn (const Json& report, const std::string& path, const char* field = "outcome")
{
    for (const auto& p : report["paths"])
        if (p["path"] == path)
            return p.value (field, std::string());
    return {};
}

// Another vendor's bundle of root's, which the other account could never delete, renamed once to the
// suite's name in a folder open to all before the plan: it survives whole, named with its reason,
// in the plan, the report, the text and the log; the suite's own bundle still goes when it is there.
TEST_F (Console, InAFolderOpenToAllOnlyWhatProvesToBeTheSuitesGoes)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST", suite = vst + "/KavrinliftPro2D.vst", other = vst + "/OtherVendor.vst";
    const std::string theirs = "another vendor's\n";
    const auto reason = Kavrin::unprovenReason (Kavrin::Unproven::otherIdentifier);
    {
        clear();
        install ({ &klp2d });
        openThePluginFoldersToAll();
        const auto removed = runAsRoot ("remove klp2d --json");
        EXPECT_EQ (removed.exitCode, 0) << removed.errors;
        EXPECT_EQ (outcomeIn (json (removed), suite), "removed");
        EXPECT_FALSE (exists (suite)) << "the suite's bundle, with the suite's identifier, goes";
    }
    for (const char* how : { "plan", "remove --json", "remove" })
    {
        clear();
        install ({ &klp2d });
        {
            AsRoot admin;
            fs::create_directories (other + "/Contents");
            std::ofstream (other + "/Contents/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                                              "<key>CFBundleIdentifier</key><string>com.other.Reverb</string></dict></plist>\n";
            std::ofstream (other + "/keep-me") << theirs;
        }
        openThePluginFoldersToAll();
        const auto from = suite, to = other, aside = vst + "/.aside";
        {
            AsOtherAccount renamer ([&] {
                ::_exit (::rename (from.c_str(), aside.c_str()) == 0 && ::rename (to.c_str(), from.c_str()) == 0 ? 0 : 1);
            });
            int status = 0;
            ASSERT_EQ (::waitpid (renamer.pid, &status, 0), renamer.pid);
            renamer.pid = -1;
            ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the other account could not rename";
        }
        const auto r = std::string (how) == "plan" ? run ("plan klp2d --json") : runAsRoot (std::string (how) + " klp2d");
        EXPECT_EQ (r.exitCode, 2) << how << ": " << r.output << r.errors;
        EXPECT_EQ (readAsRootFile (suite + "/keep-me"), theirs) << how << ": the other vendor's bundle is not whole";
        if (std::string (how) == "remove")
        {
            // "refused PATH (SIZE): REASON", the size as the plan measured it.
            const auto line = r.output.find ("refused " + suite + " (");
            ASSERT_NE (line, std::string::npos) << r.output;
            EXPECT_EQ (r.output.find ("): " + reason + "\n", line), r.output.find ('\n', line) - reason.size() - 3) << r.output;
            const auto lines = logLines();
            ASSERT_FALSE (lines.empty());
            EXPECT_NE (lines.back()["refused"].dump().find (suite), std::string::npos) << lines.back();
            continue;
        }
        const auto report = json (r);
        EXPECT_EQ (outcomeIn (report, suite), "refused") << how;
        EXPECT_EQ (outcomeIn (report, suite, "reason"), reason) << how;
    }
}

struct InterruptCase
{
    const char* what;
    int signal;
    int runs;
};

struct ConsoleInterrupted : Console, ::testing::WithParamInterface<InterruptCase>
{};

// remove all over the whole suite with every plug-in folder open to all, so that most steps are by
// identity, interrupted at a random moment while root's shell runs: no entry is ever left in a step
// folder, "removed" is said only of what is gone, what stayed is never "removed", every run writes
// its log line, and the run after it leaves nothing in a step folder either.
TEST_P (ConsoleInterrupted, ARunCutShortStrandsNothingAndClaimsNothing)
{
    const auto& c = GetParam();
    const auto everything = [] {
        clear();
        for (const auto& named : Kavrin::namedLists())
        {
            AsRoot admin;
            Kavrin::Simulation::layOut (*named.list, false);
        }
        openThePluginFoldersToAll();
    };
    // How long a whole run takes here, so that the signal falls anywhere in it.
    everything();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ (runAsRoot ("remove all").exitCode, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - start).count();

    std::mt19937 random (std::random_device {}());
    std::map<std::string, int> counts;
    for (int i = 0; i < c.runs; ++i)
    {
        everything();
        const auto before = logLines().size();
        Background run ({ "remove", "all", "--json" });
        const auto rootsShellRuns = [&run] {
            const auto all = viewProcesses();
            return std::any_of (all.begin(), all.end(), isRootsShell) || run.endedWithin (0);
        };
        ASSERT_TRUE (within (10, rootsShellRuns, 0.001)) << c.what << " run " << i;
        ::usleep ((useconds_t) std::uniform_int_distribution<long> (0, (long) whole) (random));
        {
            AsRoot admin;
            if (! run.reaped)
                ::kill (run.pid, c.signal);
        }
        ASSERT_TRUE (run.endedWithin (30)) << c.what << " run " << i;
        const auto ended = run.result();
        const auto said = c.what + std::string (" run ") + std::to_string (i) + ": ";

        const auto stranded = inStepFolders();
        EXPECT_TRUE (stranded.empty()) << said << joined (stranded);
        counts["entries left in a step folder"] += (int) stranded.size();
        EXPECT_TRUE (within (5, [] { return filesOfTheRun().empty(); })) << said << joined (filesOfTheRun());

        const auto report = json (ended);
        const bool stopped = report["warnings"].dump().find ("stopped by") != std::string::npos;
        ++counts[stopped ? "stopped" : "ran to its end before the signal"];
        // The step that was in flight is the last that reported: by identity in the open folders.
        const Json* last = nullptr;
        for (const auto& step : report["steps"])
            if (step["status"] != "not run")
                last = &step;
        if (stopped && last != nullptr && (*last)["kind"] == "removeInFolder"
            && std::find (pluginFolders.begin(), pluginFolders.end(), (*last)["target"].get<std::string>()) != pluginFolders.end())
            ++counts["stopped in or right after a step by identity"];
        EXPECT_EQ (ended.exitCode, stopped ? 2 : 0) << said << ended.errors;
        for (const auto& p : report["paths"])
        {
            const std::string path = p["path"], outcome = p["outcome"];
            const bool there = [&path] {
                AsRoot admin;
                return fs::symlink_status (path).type() != fs::file_type::not_found;
            }();
            if (outcome == "removed")
            {
                EXPECT_FALSE (there) << said << path << " is said removed and is there";
            }
            if (there)
            {
                EXPECT_NE (outcome, "removed") << said << path;
            }
            ++counts[outcome == "refused" ? "refused: " + p.value ("reason", std::string()) : outcome];
        }
        const auto lines = logLines();
        EXPECT_EQ (lines.size(), before + 1) << said << "no log line: " << ended.errors;
        if (lines.size() == before + 1)
        {
            EXPECT_EQ (lines.back()["exitCode"], ended.exitCode) << said;
            ++counts["log lines"];
        }
    }

    // The run after one cut short: nothing of the suite stays in a step folder, and all of it goes.
    const auto after = runAsRoot ("remove all");
    EXPECT_EQ (after.exitCode, 0) << after.output << after.errors;
    EXPECT_TRUE (inStepFolders().empty()) << joined (inStepFolders());

    std::cout << c.what << ": " << c.runs << " runs over a whole run of " << whole / 1000 << " ms;";
    for (const auto& [what, n] : counts)
        std::cout << " " << what << " " << n << ";";
    std::cout << " the run after: exit " << after.exitCode << "\n";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Signals, ConsoleInterrupted, ::testing::Values (
    InterruptCase { "interrupted", SIGINT, 15 },
    InterruptCase { "hung_up", SIGHUP, 15 }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

// What an earlier run left in root's step folder (its watcher killed with it) goes back before the
// plan, and then goes as the suite's; a step folder that is not root's alone is left as it is.
TEST_F (Console, WhatAnEarlierRunLeftInAStepFolderGoesBackFirst)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST", suite = vst + "/KavrinliftPro2D.vst";
    const std::string step = vst + "/.kavrin-step.AbC123", foreign = vst + "/.kavrin-step.Xyz789";
    // Also behind an administrator's link: root goes back through it as the step did.
    for (const bool behindALink : { false, true })
    {
        clear();
        install ({ &klp2d });
        if (behindALink)
            moveTheVstFolderBehindALink ("/Library/Studio/VST");
        openThePluginFoldersToAll();
        {
            AsRoot admin;
            fs::create_directory (step);
            fs::permissions (step, fs::perms (0700));
            fs::rename (suite, step + "/KavrinliftPro2D.vst");
            fs::create_directory (foreign);
            fs::create_directory (foreign + "/Theirs.vst");
            fs::permissions (foreign, fs::perms (0755));
        }
        const auto planned = run ("plan klp2d");
        EXPECT_NE (planned.errors.find ("an earlier run was cut short and left " + step), std::string::npos) << planned.errors;

        const auto removed = runAsRoot ("remove klp2d --json");
        const auto report = json (removed);
        EXPECT_EQ (removed.exitCode, 0) << behindALink << report["warnings"];
        EXPECT_NE (report["notes"].dump().find ("put back " + suite), std::string::npos) << behindALink << report["notes"];
        EXPECT_EQ (outcomeIn (report, suite), "removed") << behindALink;
        EXPECT_FALSE (exists (step)) << behindALink;
        EXPECT_FALSE (exists (suite)) << behindALink;
        EXPECT_TRUE (exists (foreign + "/Theirs.vst")) << "a step folder that is not root's alone is not touched";
    }
}

// The step's timer ends with its step.
TEST_F (Console, NoSleepOutlivesItsStep)
{
    install ({ &preferences });
    Console::installForTheOtherAccount ({ &preferences });
    const auto removed = runAsRoot ("remove preferences --all-users --step-time-limit 60");
    EXPECT_EQ (removed.exitCode, 0) << removed.errors;
    const auto sleeps = [] {
        std::vector<std::string> left;
        for (const auto& p : viewProcesses())
            if (p.name == "sleep" && p.uid == 0 && p.state != 'Z')
                left.push_back (std::to_string (p.pid) + " " + p.commandLine);
        return left;
    }();
    EXPECT_TRUE (sleeps.empty()) << joined (sleeps);
}

// The console program takes the lock the window's root text takes (its name read from that text):
// while another run holds it, the console waits 2 s and then writes no line and says so, its exit
// code unchanged; one left by a run that died (older than a minute) is taken over and given back.
TEST_F (Console, TheLogsLockIsTheOneTheWindowTakes)
{
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::buildRules();
    const Kavrin::WindowLog windowLog;
    const auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript, 0, &windowLog);
    const std::string taking = "until /bin/mkdir -m 700 './";
    const auto at = text.find (taking);
    ASSERT_NE (at, std::string::npos) << "the window's text takes no lock folder";
    const auto name = text.substr (at + taking.size(), text.find ('\'', at + taking.size()) - at - taking.size());
    const auto lock = "/Library/Logs/" + name;

    {
        AsRoot admin;
        fs::create_directories ("/Library/Logs");
        fs::create_directory (lock);
    }
    install ({ &kpksae });
    const auto start = std::chrono::steady_clock::now();
    const auto held = runAsRoot ("remove kpksae");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ (held.exitCode, 0) << held.errors;
    EXPECT_NE (held.errors.find ("no line was added to /Library/Logs/Kavrin-360 Uninstall.log: another run held its lock for more than 2 s"),
               std::string::npos)
        << held.errors;
    EXPECT_GE (took.count(), 2.0) << "it waited for the lock";
    EXPECT_TRUE (logLines().empty());
    EXPECT_TRUE (exists (lock)) << "another run's lock is never taken from it";

    {
        AsRoot admin;
        struct timeval old[2] = {};
        ::gettimeofday (&old[0], nullptr);
        old[0].tv_sec -= 600;
        old[1] = old[0];
        ASSERT_EQ (::utimes (lock.c_str(), old), 0);
    }
    install ({ &kpksae });
    const auto stale = runAsRoot ("remove kpksae");
    EXPECT_EQ (stale.exitCode, 0) << stale.errors;
    EXPECT_EQ (stale.errors.find ("no line was added"), std::string::npos) << stale.errors;
    EXPECT_EQ (logLines().size(), 1u);
    EXPECT_FALSE (exists (lock)) << "taken over, then given back";
}

// A run that fails once past its arguments still leaves its line, with exit code 1: with at most
// nine descriptors, root's shell cannot start (its session's descriptors lie from 10 up), while the
// log, which needs five from 3 up, can still be written.
TEST_F (Console, ARunThatFailsStillLeavesItsLineInTheLog)
{
    install ({ &kpksae });
    const auto failed = runAsRoot ("remove kpksae --json",
                                   "bash -c 'for f in /proc/$$/fd/*; do n=${f##*/}; ((n > 2)) && eval \"exec $n>&-\"; done; "
                                   "ulimit -n 9; exec \"$0\" \"$@\"' ");
    EXPECT_EQ (failed.exitCode, 1) << failed.output << failed.errors;
    EXPECT_NE (failed.errors.find ("cannot start root's shell"), std::string::npos) << failed.errors;
    EXPECT_TRUE (exists ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app")) << "nothing ran";
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 1u) << failed.errors;
    EXPECT_EQ (lines[0]["exitCode"], 1);
    EXPECT_EQ (lines[0]["arguments"], (std::vector<std::string> { "remove", "kpksae", "--json" }));
}
} // namespace
