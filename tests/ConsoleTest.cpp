// The console program as administrators run it, inside the private view: from the bundle copy,
// as root for remove and as the view's account otherwise, its JSON read back with the same library.

#include "PrivateDisk.h"
#include "RemovalCommand.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>

namespace
{
using namespace PrivateDisk;
using Json = nlohmann::json;

struct Run
{
    std::string output;
    int exitCode = -1;
};

std::string console()
{
    return Kavrin::quoteForShell (fs::path (runningBundle()) / "Contents/MacOS/kavrin-uninstall");
}

// Standard output only: JSON must come out clean.
Run run (const std::string& arguments)
{
    Run result;
    auto* pipe = ::popen ((console() + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
        result.output.append (buffer, n);
    const int status = ::pclose (pipe);
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

Run runAsRoot (const std::string& arguments)
{
    AsRoot admin;
    return run (arguments);
}

Json json (const Run& r)
{
    return Json::parse (r.output);
}

// The on-disk entries of these lists that exist, each once, and their receipts, both in the
// catalogue's key order (the order of the lists' contents), home entries after the system's.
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

struct Console : PrivateDisk::Test
{
    void SetUp() override
    {
        PrivateDisk::Test::SetUp();
        ASSERT_TRUE (fs::exists (fs::path (runningBundle()) / "Contents/MacOS/kavrin-uninstall")) << "run through tests/run-bundled.sh --console";
        setProTools (false);
        std::ofstream ("/sandbox/log/calls.log", std::ios::trunc);
    }

    static void setProTools (bool running)
    {
        AsRoot admin;
        std::ofstream ("/sandbox/protools", std::ios::trunc) << (running ? "true\n" : "false\n");
    }

    static std::vector<std::string> installEverything()
    {
        AsRoot admin;
        std::vector<std::string> decoys;
        for (const auto& named : Kavrin::namedLists())
            for (auto& d : Kavrin::Simulation::layOut (*named.list, true))
                decoys.push_back (d);
        return decoys;
    }
};

struct PlanCase
{
    const char* what;
    std::vector<const PathList*> installed;
    std::string products;
    std::vector<const PathList*> removed; // the lists whose present entries the plan names
    bool servicesStop;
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
        std::sort (onDisk.begin(), onDisk.end());
        auto reported = products[i]["onDisk"].get<std::vector<std::string>>();
        std::sort (reported.begin(), reported.end());

        EXPECT_EQ (products[i]["name"], product.shortName);
        EXPECT_EQ (products[i]["shownInWindow"], product.shown);
        EXPECT_EQ (products[i]["installed"], ! onDisk.empty()) << product.shortName;
        EXPECT_EQ (reported, onDisk) << product.shortName;
    }

    const auto planned = run ("plan " + c.products + " --json");
    ASSERT_EQ (planned.exitCode, 0) << planned.output;
    const auto plan = json (planned);
    const auto expected = expectedFor (c.removed);

    std::vector<std::string> paths, as;
    for (const auto& item : plan["remove"])
    {
        paths.push_back (item["path"]);
        as.push_back (item["as"]);
    }
    auto expectedPaths = expected.system;
    expectedPaths.insert (expectedPaths.end(), expected.home.begin(), expected.home.end());
    EXPECT_EQ (paths, expectedPaths);
    EXPECT_EQ ((std::size_t) std::count (as.begin(), as.end(), "kavrin"), expected.home.size());
    EXPECT_EQ (plan["receipts"].get<std::vector<std::string>>(), expected.receipts);
    EXPECT_EQ (plan["services"].size(), c.servicesStop ? 2u : 0u);
    EXPECT_TRUE (calls ("pkgutil").empty()) << "plan changes nothing";
    for (const auto& p : expectedPaths)
        EXPECT_TRUE (fs::exists (fs::symlink_status (p))) << p;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, ConsolePlan, ::testing::Values (
    PlanCase { "lift_3d_while_the_suite_stays_keeps_the_shared_host_files",
               { &kps, &klp3d, &kps_klp3d, &kps_klp2d_klp3d }, "klp3d", { &klp3d, &obsolete }, false },
    // The shared host files make the support folder's Processors exist, an entry of the suite:
    // both products ticked are every installed one, so "All" goes with them.
    PlanCase { "the_suite_and_lift_3d_take_every_shared_list_and_stop_the_services",
               { &klp3d, &kps_klp3d, &obsolete }, "kps klp3d",
               { &kps, &klp3d, &kps_klp3d, &kps_klp2d_klp3d, &klp2d_klp3d, &kpksae_kqzsae_kqzsad, &ka_all, &obsolete }, true },
    PlanCase { "a_displayed_name_in_any_case",
               { &kpksae, &kqzsad }, "'kavrin-pak ENCODER'", { &kpksae, &obsolete }, false },
    // The preferences' system file makes the support folder exist, a shared list whose owners are
    // all gone: it goes with any uninstall.
    PlanCase { "a_hidden_product_by_its_short_name",
               { &templates_and_presets, &preferences }, "templates", { &templates_and_presets, &obsolete, &kps_klp2d_klp3d }, false },
    PlanCase { "all_of_a_full_installation",
               { &kps, &klp2d, &klp3d, &klp2d_klp3d, &kps_klp3d, &kps_klp2d_klp3d, &kpksae, &kqzsae, &kqzsad, &ka_all, &preferences, &templates_and_presets, &obsolete },
               "all", { &kps, &klp2d, &klp3d, &klp2d_klp3d, &kps_klp3d, &kps_klp2d_klp3d, &kpksae, &kqzsae, &kqzsad, &kpksae_kqzsae_kqzsad, &ka_all, &preferences, &templates_and_presets, &obsolete }, true }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

TEST_F (Console, RemoveAsRootTakesExactlyThePlanAndTheHomesFilesWithTheAccountsRights)
{
    const auto decoys = installEverything();
    const auto planned = json (run ("plan klp2d preferences --json"));
    std::vector<std::string> paths;
    for (const auto& item : planned["remove"])
        paths.push_back (item["path"]);
    ASSERT_FALSE (paths.empty());

    const auto removed = runAsRoot ("remove klp2d preferences --user kavrin --json");
    ASSERT_EQ (removed.exitCode, 0) << removed.output;
    const auto report = json (removed);
    EXPECT_EQ (report["exitCode"], 0);
    EXPECT_TRUE (report["remaining"].empty());
    EXPECT_EQ (report["removed"], planned["remove"]);

    for (const auto& p : paths)
        EXPECT_FALSE (fs::exists (fs::symlink_status (p))) << p;
    for (const auto& d : decoys)
    {
        const bool insideRemoved = std::any_of (paths.begin(), paths.end(), [&d] (const auto& p) { return d.rfind (p + "/", 0) == 0; });
        EXPECT_EQ (fs::exists (d), ! insideRemoved) << "decoy " << d;
    }
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst")) << "Lift Pro 3D stays";

    std::vector<std::string> receipts;
    for (const auto& r : planned["receipts"])
        receipts.push_back ("pkgutil --forget " + r.get<std::string>());
    EXPECT_EQ (calls ("pkgutil"), receipts);
    EXPECT_TRUE (calls ("pkexec").empty()) << "root needs no prompt";
}

TEST_F (Console, WithoutUserNoHomeIsTouchedAndTheOutputSaysSo)
{
    installEverything();
    const auto removed = runAsRoot ("remove preferences");

    EXPECT_EQ (removed.exitCode, 0) << removed.output;
    EXPECT_TRUE (exists ("~/Library/Application Support/Kavrin Audio/Kavrin-Lift Pro.xml"));
    EXPECT_FALSE (exists ("/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml"));
    EXPECT_NE (removed.output.find ("entries in a home folder are left alone: no --user was given"), std::string::npos)
        << removed.output;
    EXPECT_NE (removed.output.find ("removed /Library/Application Support/Kavrin Audio/Kavrin-Settings.xml\n"), std::string::npos);
}

TEST_F (Console, WhatRootCannotRemoveIsListedWithExitTwo)
{
    installEverything();
    const std::string stuck = "/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst";
    const ReadOnlyMount readOnly (stuck); // not even root can remove it
    ASSERT_TRUE (readOnly.mounted);

    const auto removed = runAsRoot ("remove klp3d --user kavrin");

    EXPECT_EQ (removed.exitCode, 2) << removed.output;
    EXPECT_NE (removed.output.find ("still on disk " + stuck + "\n"), std::string::npos) << removed.output;
    EXPECT_NE (removed.output.find ("incomplete: "), std::string::npos);
    EXPECT_FALSE (exists ("/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro.aaxplugin"));
}

TEST_F (Console, WhileProToolsRunsNothingIsRemoved)
{
    installEverything();
    setProTools (true);
    const auto removed = runAsRoot ("remove all --user kavrin --json");

    EXPECT_EQ (removed.exitCode, 3);
    EXPECT_EQ (json (removed)["exitCode"], 3);
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
    EXPECT_TRUE (calls ("pkgutil").empty());
}

TEST_F (Console, RemoveNeedsRoot)
{
    installEverything();
    ASSERT_NE (::geteuid(), 0u);
    EXPECT_EQ (run ("remove klp3d").exitCode, 77);
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
}

TEST_F (Console, BadUsageIsSixtyFour)
{
    // clang-format off
    for (const char* arguments : {
             "", "frobnicate", "plan", "plan bogus", "remove kps bogus", "list kps", "plan kps --colour",
             "plan kps --user", "plan kps --user no-such-account" })
    // clang-format on
    {
        EXPECT_EQ (run (arguments).exitCode, 64) << arguments;
    }

    // The valid names are listed.
    std::string error;
    {
        auto* pipe = ::popen ((console() + " plan bogus 2>&1").c_str(), "r");
        char buffer[1024];
        for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            error.append (buffer, n);
        ::pclose (pipe);
    }
    EXPECT_NE (error.find ("kps, klp2d, klp3d, kpksae, kqzsae, kqzsad, preferences, templates or all"), std::string::npos) << error;
    EXPECT_EQ (run ("--help").exitCode, 0);
}
} // namespace
