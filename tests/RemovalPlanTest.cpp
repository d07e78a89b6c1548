#include "CaseInsensitiveFolder.h"
#include "DiskTable.h"
#include "InstallStatus.h"
#include "RemovalCheck.h"
#include "RemovalPlan.h"
#include "RemovalRun.h"
#include "RootShell.h"
#include "RunnerLocation.h"
#include "ShellRunner.h"
#include "Wording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <set>
#include <vector>

namespace
{
using Kind = Kavrin::RemovalStep::Kind;
namespace fs = std::filesystem;
const std::string home = "/Users/ann";

StatusMap noMarks()
{
    StatusMap marks;
    for (const auto& list : Kavrin::catalogueLists())
        marks[list.entries] = false;
    return marks;
}

const PathList& entriesOf (Kavrin::ListId id)
{
    return Kavrin::catalogueList (id).entries;
}

std::string parentOf (const std::string& path)
{
    return path.substr (0, std::max<std::size_t> (path.rfind ('/'), 1));
}

// Every plan test runs under this machine's rules and the Mac's: the names end in /Linux or /macOS.
struct PlanTest : ::testing::TestWithParam<const Kavrin::PlatformRules*>
{
    const Kavrin::PlatformRules& rules() const { return *GetParam(); }

    Kavrin::RemovalContext context (const std::string& withHome, std::string bundle = {}) const
    {
        Kavrin::RemovalContext c;
        if (! withHome.empty())
            c.homes = { { withHome, 501 } };
        c.bundlePath = std::move (bundle);
        return c;
    }

    // The plan over `disk`, an empty one unless a test says otherwise.
    Kavrin::RemovalPlan plan (const StatusMap& marks, const Kavrin::RemovalContext& c, const Kavrin::DiskSnapshot& disk = {}) const
    {
        return Kavrin::planRemoval (marks, c, disk, rules());
    }
};

INSTANTIATE_TEST_SUITE_P (Rules, PlanTest, ::testing::Values (&Kavrin::linuxRules(), &Kavrin::macRules()),
                          [] (const auto& rules) { return std::string (rules.param->name); });

TEST_P (PlanTest, EverythingMarkedGivesServicesThenFoldersDeepestFirstThenTheHomeThenReceipts)
{
    auto marks = noMarks();
    for (auto& [list, marked] : marks)
        marked = true;
    const auto plan = this->plan (marks, context (home, "/Applications/Kavrin-360 Uninstall.app"));

    ASSERT_GE (plan.steps.size(), 3u);
    EXPECT_EQ (plan.steps[0].target, "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist");
    EXPECT_EQ (plan.steps[1].target, "/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist");
    EXPECT_EQ (plan.steps[2].kind, Kind::stopProcess);

    // The step kinds come in blocks, in this order.
    std::vector<Kind> blocks;
    for (const auto& step : plan.steps)
        if (blocks.empty() || blocks.back() != step.kind)
            blocks.push_back (step.kind);
    EXPECT_EQ (blocks, (std::vector<Kind> { Kind::stopService, Kind::stopProcess, Kind::removeInFolder, Kind::removeAsAccount, Kind::forgetReceipt }));

    // Every entry of every list lands in exactly the step for its folder, once however many lists
    // name it (the home's repeats included); the running bundle is not a removable one here, so it is
    // left out and said so.
    std::multiset<std::string> planned, plannedHome;
    std::set<std::string> expectedSystem, expectedHome;
    std::vector<std::string> receipts;
    for (const auto& [list, marked] : marks)
        for (auto e : list)
        {
            if (e.size() > 1 && e.back() == '/')
                e.pop_back();
            if (Kavrin::isReceipt (e))
                receipts.push_back (e);
            else if (e[0] == '~')
                expectedHome.insert (home + e.substr (1));
            else if (e != "/Applications/Kavrin-360 Uninstall.app")
                expectedSystem.insert (Kavrin::resolveFixedLinks (e, rules().fixedLinks));
        }

    std::size_t lastDepth = 99;
    std::set<std::string> folders;
    for (const auto& step : plan.steps)
    {
        if (step.kind == Kind::removeInFolder)
        {
            EXPECT_TRUE (folders.insert (step.target).second) << "one step per folder: " << step.target;
            const auto depth = (std::size_t) std::count (step.target.begin(), step.target.end(), '/');
            EXPECT_LE (depth, lastDepth) << step.target << " comes after a shallower folder";
            lastDepth = depth;
            for (const auto& p : step.paths)
            {
                EXPECT_EQ (parentOf (p), step.target) << p;
                planned.insert (p);
            }
        }
        else if (step.kind == Kind::removeAsAccount)
        {
            EXPECT_EQ (step.account, 501u);
            plannedHome.insert (step.paths.begin(), step.paths.end());
        }
    }
    EXPECT_EQ (planned, std::multiset<std::string> (expectedSystem.begin(), expectedSystem.end()));
    EXPECT_EQ (plannedHome, std::multiset<std::string> (expectedHome.begin(), expectedHome.end()));
    EXPECT_EQ (plan.receipts(), receipts) << "once per list, in the lists' order, after every removal";
    EXPECT_EQ (plan.bundleLeftOut, "/Applications/Kavrin-360 Uninstall.app");
    EXPECT_EQ (plan.bundleRefusal, Kavrin::BundleRefusal::notABundle);
    EXPECT_TRUE (plan.kept.empty()) << "without the installed status nothing is held";
}

TEST_P (PlanTest, WithoutAHomeNoHomeEntryTakesPartAndEachIsNamed)
{
    auto marks = noMarks();
    marks[entriesOf (Kavrin::ListId::preferences)] = true;
    const auto plan = this->plan (marks, context (""));

    EXPECT_EQ (plan.homeEntriesLeftOut, (std::vector<std::string> { "~/Library/Application Support/Kavrin Audio", "~/Library/Application Support/KavrinAudio",
                                                                    "~/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml",
                                                                    "~/Library/Application Support/Kavrin Audio/Kavrin-Lift Pro.xml" }));
    EXPECT_EQ (plan.removedPaths(), std::vector<std::string> { "/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml" });
}

TEST_P (PlanTest, EveryHomeThatTakesPartIsRemovedWithItsOwnAccountsRights)
{
    auto marks = noMarks();
    marks[entriesOf (Kavrin::ListId::preferences)] = true;
    auto two = context (home);
    two.homes.push_back ({ "/Users/bob", 502 });
    const auto plan = this->plan (marks, two);

    std::vector<std::pair<uid_t, std::string>> own;
    for (const auto& step : plan.steps)
        if (step.kind == Kind::removeAsAccount)
            own.push_back ({ step.account, step.paths.front() });
    EXPECT_EQ (own, (std::vector<std::pair<uid_t, std::string>> { { 501u, "/Users/ann/Library/Application Support/Kavrin Audio" },
                                                                  { 502u, "/Users/bob/Library/Application Support/Kavrin Audio" } }));
}

TEST_P (PlanTest, TheOptionClickBundleIsGuardedInExactlyTheFormThatWouldBeRemoved)
{
    // clang-format off
    struct Case { const char* what; std::string bundle; Kavrin::BundleRefusal refusal; };
    const Case cases[] = {
        { "a trailing slash on a protected folder", "/Applications/",                                   Kavrin::BundleRefusal::notABundle },
        { "doubled slashes on a protected folder",  "//Applications//",                                 Kavrin::BundleRefusal::notABundle },
        { "a translocated copy",                    "/private/var/folders/x/T/AppTranslocation/AB-CD/d/Kavrin-360 Uninstall.app", Kavrin::BundleRefusal::translocated },
        { "not on disk",                            "/Applications/Nowhere.app",                        Kavrin::BundleRefusal::notABundle },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto marks = noMarks();
        marks[entriesOf (Kavrin::ListId::tester)] = true;
        const auto plan = this->plan (marks, context (home, c.bundle));

        EXPECT_EQ (plan.bundleRefusal, c.refusal) << c.what;
        EXPECT_EQ (plan.bundleLeftOut, Kavrin::normaliseBundlePath (c.bundle)) << c.what;
        EXPECT_EQ (plan.removedPaths(), std::vector<std::string> { "/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist" }) << c.what;
    }
}

// Where the running bundle's folder lets only root and the administrators change it, root removes it
// by name; an account's own folder, with that account's rights; any folder another account could
// change is refused and said so.
TEST_P (PlanTest, TheOptionClickBundleGoesOnlyFromAFolderNoOtherAccountCanChange)
{
    const std::string folder = "/Applications/Tools", bundle = folder + "/Kavrin-360 Uninstall.app";
    const auto admins = rules().administratorsGroup;
    const auto refused = Kavrin::BundleRefusal::parentWritable, none = Kavrin::BundleRefusal::none;
    struct Case
    {
        const char* what;
        mode_t mode;
        uid_t owner;
        gid_t group;
        Kavrin::BundleRefusal refusal;
        uid_t remover; // when removed: 0 root by name, else that account
    };
    // clang-format off
    const Case cases[] = {
        { "root's folder, closed to others",         0755,  0,   admins, none,    0 },
        { "the administrators' folder",              0775,  0,   admins, none,    0 },
        { "root's folder open to all",               0777,  0,   admins, refused, 0 },
        { "root's folder open to all, sticky",       01777, 0,   admins, refused, 0 },
        { "root's folder open to another group",     0775,  0,   4242,   refused, 0 },
        { "an account's own folder",                 0755,  501, 20,     none,    501 },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto disk = DiskTable::diskOf ({ bundle + "/", Kavrin::runnerPathFor (bundle) });
        disk.files[folder] = DiskTable::folderFacts (c.mode, c.owner, c.group);
        auto marks = noMarks();
        marks[entriesOf (Kavrin::ListId::tester)] = true;
        const auto plan = this->plan (marks, context (home, bundle), disk);

        EXPECT_EQ (plan.bundleRefusal, c.refusal) << c.what;
        const auto paths = plan.removedPaths();
        const bool removed = std::find (paths.begin(), paths.end(), bundle) != paths.end();
        EXPECT_EQ (removed, c.refusal == none) << c.what;
        if (removed)
            EXPECT_EQ (plan.removerOf (bundle), c.remover) << c.what;
        else
            EXPECT_EQ (plan.bundleLeftOut, bundle) << c.what;
    }
}

// Which folders of the marked lists stay, from disks written as tables: a folder goes whole unless a
// shown, installed product that is not going still has an entry in it; a hidden product (the window
// removes it only with "All") keeps nothing.
TEST_P (PlanTest, AFolderStaysOnlyForAShownInstalledProductThatIsNotGoing)
{
    using Id = Kavrin::ListId;
    const std::string support = "/Library/Application Support/Kavrin Audio/", processors = support + "Processors";
    const std::string liftPro3D = "/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro.aaxplugin/";
    const std::string makers = "/Applications/Kavrin Audio";
    struct Case
    {
        const char* what;
        std::initializer_list<std::string> disk;
        std::vector<Id> marked;
        std::string folder;
        const char* keptFor; // nullptr: the folder goes
    };
    // clang-format off
    const Case cases[] = {
        { "Processors stays for the Lift Pro 3D's processor",
          { processors + "/Kavrin-Bus-Processor", processors + "/Kavrin-Settings-Processor.bundle/", liftPro3D },
          { Id::kps }, processors, "Kavrin-Lift Pro 3D" },
        { "Processors goes with the Lift Pro 3D",
          { processors + "/Kavrin-Bus-Processor", processors + "/Kavrin-Settings-Processor.bundle/", liftPro3D },
          { Id::kps, Id::klp3d, Id::kps_klp3d, Id::klp2d_klp3d, Id::kps_klp2d_klp3d }, processors, nullptr },
        { "Processors, kept before, goes with the last product it was kept for",
          { processors + "/Kavrin-Settings-Processor.bundle/", liftPro3D },
          { Id::klp3d, Id::kps_klp3d, Id::klp2d_klp3d, Id::kps_klp2d_klp3d }, processors, nullptr },
        { "Processors goes when its holder is not installed",
          { processors + "/Kavrin-Bus-Processor", processors + "/Kavrin-Settings-Processor.bundle/" },
          { Id::kps }, processors, nullptr },
        { "the maker's folder stays for the shown Qz Decoder",
          { makers + "/Kavrin-Pak Encoder.app/", makers + "/Kavrin-Qz Decoder.app/" },
          { Id::ka_all, Id::kpksae }, makers, "Kavrin-Qz Decoder" },
        { "the maker's folder goes though the hidden Qz Encoder is in it",
          { makers + "/Kavrin-Pak Encoder.app/", makers + "/Kavrin-Qz Encoder.app/" },
          { Id::ka_all, Id::kpksae }, makers, nullptr },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto marks = noMarks();
        for (const auto id : c.marked)
            marks[entriesOf (id)] = true;
        const auto plan = this->plan (marks, context (home), DiskTable::diskOf (c.disk));

        const auto paths = plan.removedPaths();
        const bool goes = std::find (paths.begin(), paths.end(), c.folder) != paths.end();
        const auto kept = std::find_if (plan.kept.begin(), plan.kept.end(), [&c] (const auto& k) { return k.folder == c.folder; });
        EXPECT_EQ (goes, c.keptFor == nullptr) << c.what;
        EXPECT_EQ (kept == plan.kept.end() ? std::string ("(goes)") : kept->product, c.keptFor == nullptr ? "(goes)" : c.keptFor) << c.what;
    }
}

// Hosts keep listing an Audio Unit until the registry that saw it starts again: every registrar is
// ended, as the very last step, exactly when a component that is there goes, wherever it lies.
TEST_P (PlanTest, TheRegistrarsEndLastOnlyWhenAComponentThatIsThereGoes)
{
    using Id = Kavrin::ListId;
    const std::string components = "/Library/Audio/Plug-Ins/Components/", homeComponents = home + components;
    const std::string lift2D = "KavrinliftPro2D.component/", lift3D = "KavrinliftPro.component/";
    struct Case
    {
        const char* what;
        std::initializer_list<std::string> disk;
        std::vector<Id> marked;
        uid_t componentsOwner; // of the system's Components folder: not root's, names prove nothing there
        bool ends;
    };
    // clang-format off
    const Case cases[] = {
        { "the system's component goes",                    { components + lift2D },                                  { Id::klp2d }, 0,   true  },
        { "only the home's component goes",                 { homeComponents + lift2D },                              { Id::klp2d }, 0,   true  },
        { "the product's VST goes, no component is there",  { "/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst/" },   { Id::klp2d }, 0,   false },
        { "nothing is there",                               {},                                                       { Id::klp2d }, 0,   false },
        { "another product's component stays",              { components + lift3D, home + "/Library/Application Support/Kavrin Audio/" },
                                                                                                                      { Id::preferences }, 0, false },
        { "a component kept unproven in a folder others may change", { components + lift2D },                       { Id::klp2d }, 501, false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto marks = noMarks();
        for (const auto id : c.marked)
            marks[entriesOf (id)] = true;
        auto disk = DiskTable::diskOf (c.disk);
        if (c.componentsOwner != 0)
            disk.files[parentOf (components)] = DiskTable::folderFacts (0755, c.componentsOwner, c.componentsOwner);
        const auto plan = this->plan (marks, context (home), disk);

        const auto ending = std::count_if (plan.steps.begin(), plan.steps.end(), [] (const auto& s) { return s.kind == Kind::endProcess; });
        EXPECT_EQ (ending, c.ends ? 1 : 0) << c.what;
        if (c.ends && ! plan.steps.empty())
        {
            EXPECT_EQ (plan.steps.back().kind, Kind::endProcess) << c.what << ": after the receipts too";
            EXPECT_EQ (plan.steps.back().target, "AudioComponentRegistrar") << c.what;
        }
    }
}

// The snapshot holds every path the status rule asks about, for every list, in the system and in
// each home: a path it never read counts as absent, and the plan would decide otherwise than the
// disk says (on a Mac the status rule asks for /tmp/… through the system's link, the plan for
// /private/tmp/…).
TEST_P (PlanTest, TheSnapshotReadsEveryPathTheStatusRuleAsksAbout)
{
    struct Recording final : Kavrin::DiskFacts
    {
        mutable std::set<std::string> asked;
        bool exists (const std::string& p) const override { return asked.insert (p), true; }
        bool lexists (const std::string& p) const override { return asked.insert (p), true; }
        bool isFolder (const std::string& p) const override { return asked.insert (p), true; }
    };
    const std::vector<std::string> homes { home, "/Users/bob" };
    Recording disk;
    // The window's status rule, in the system and in each home.
    for (const auto& list : Kavrin::catalogueLists())
        for (const auto& h : { std::string(), homes[0], homes[1] })
            Kavrin::countsAsInstalled (list.entries, h, disk);
    ASSERT_FALSE (disk.asked.empty());

    const auto read = Kavrin::pathsToLookAt (homes, "/Applications/K.app", rules());
    const std::set<std::string> readSet (read.begin(), read.end());
    for (const auto& p : disk.asked)
        EXPECT_EQ (readSet.count (p), 1u) << p << " is asked about but never read";
}

// A folder of a product's own counts as installed unless all it holds are other products' entries:
// kept for them by an earlier removal, it no longer makes its own product count.
TEST (InstallStatus, AFolderKeptOnlyForAnotherProductsEntriesDoesNotCountForItsOwn)
{
    const std::string processors = "/Library/Application Support/Kavrin Audio/Processors";
    struct Case
    {
        const char* what;
        std::initializer_list<std::string> disk;
        bool suite;
    };
    // clang-format off
    const Case cases[] = {
        { "only the Lift Pro 3D's processor in it", { processors + "/Kavrin-Settings-Processor.bundle/" },                                         false },
        { "the suite's own processor beside it",    { processors + "/Kavrin-Settings-Processor.bundle/", processors + "/Kavrin-Bus-Processor" }, true  },
        { "an empty folder of the suite's",         { processors + "/" },                                                                         true  },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (Kavrin::installedLists ({}, DiskTable::diskOf (c.disk))[(std::size_t) Kavrin::ListId::kps], c.suite) << c.what;
}

TEST (FixedLinks, OnlyTheSystemsOwnLinksAreResolved)
{
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        { "/tmp/LIPC_*",           "/private/tmp/LIPC_*" },
        { "/tmp",                  "/private/tmp" },
        { "/var/db/x",             "/private/var/db/x" },
        { "/etc/x",                "/private/etc/x" },
        { "/tmpfiles/x",           "/tmpfiles/x" },
        { "/Library/tmp/x",        "/Library/tmp/x" },
        { "/private/tmp/x",        "/private/tmp/x" },
    };
    // clang-format on
    for (const auto& [path, resolved] : cases)
        EXPECT_EQ (Kavrin::resolveFixedLinks (path, Kavrin::macRules().fixedLinks), resolved) << path;
    EXPECT_EQ (Kavrin::resolveFixedLinks ("/tmp/x", {}), "/tmp/x");
}

// The file system's answer is put in by these tests: a Mac's volumes ignore case, save one mounted
// at /Volumes/Work that does not.
Kavrin::PlatformRules withCase (std::function<bool (const std::string&)> sensitive)
{
    auto rules = Kavrin::macRules();
    rules.caseSensitive = std::move (sensitive);
    return rules;
}

TEST (CaseRule, NamesMaySpellOtherwiseOnlyBelowTheFoldersThatIgnoreCase)
{
    const auto mac = withCase ([] (const std::string& folder) { return folder == "/Volumes/Work" || folder.rfind ("/Volumes/Work/", 0) == 0; });
    const auto sensitive = withCase ([] (const std::string&) { return true; });
    // A case-insensitive volume mounted on a disk that tells case apart, as a test folder here is.
    const auto mounted = withCase ([] (const std::string& folder) { return folder != "/mnt/ci" && folder.rfind ("/mnt/ci/", 0) != 0; });
    struct Case
    {
        const char* what;
        std::string folder, onTheMac, onASensitiveDisk, belowAMount;
    };
    // clang-format off
    const Case cases[] = {
        { "a folder of the system volume",             "/Library/Audio/Plug-Ins/VST", "/",        "", ""              },
        { "right below the root",                      "/Applications",               "/",        "", ""              },
        { "the root itself has no name to spell",      "/",                           "",         "", ""              },
        { "on a case-sensitive volume",                "/Volumes/Work/Plug-Ins",      "",         "", ""              },
        { "its mount point is looked up in /Volumes",  "/Volumes/Work",               "/",        "", ""              },
        { "inside the case-insensitive mount",         "/mnt/ci/Plug-Ins/VST",        "/",        "", "/mnt/ci"       },
        { "the mount itself is named outside it",      "/mnt/ci",                     "/",        "", ""              },
        { "not an absolute path",                      "Library/Audio",               "",         "", ""              },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        EXPECT_EQ (Kavrin::ignoresCaseFrom (c.folder, mac.caseSensitive), c.onTheMac) << c.what;
        EXPECT_EQ (Kavrin::ignoresCaseFrom (c.folder, sensitive.caseSensitive), c.onASensitiveDisk) << c.what;
        EXPECT_EQ (Kavrin::ignoresCaseFrom (c.folder, mounted.caseSensitive), c.belowAMount) << c.what;
    }
}

TEST (CaseRule, OnAFolderThatIgnoresCaseRootAndTheCheckAgreeWithThePlan)
{
    const CaseInsensitiveFolder folder;
    if (! folder.ready())
        GTEST_SKIP() << "no case-insensitive folder: " << folder.whyNot();
    auto rules = Kavrin::buildRules();
#if ! defined(__APPLE__)
    // Linux asks no volume about case: the mounted folder answers for itself.
    rules.caseSensitive = [&folder] (const std::string& p) { return ! folder.contains (p); };
#endif
    const auto base = folder.path();
    fs::create_directories (base + "/plug-ins");
    std::ofstream (base + "/plug-ins/A.vst") << "ours\n";
    fs::create_directories (base + "/elsewhere");
    std::ofstream (base + "/elsewhere/B.vst") << "someone else's\n";
    fs::create_directory_symlink ("elsewhere", base + "/Other");

    Kavrin::RemovalPlan plan;
    plan.rules = &rules;
    for (const char* name : { "Plug-Ins/A.vst", "Other/B.vst" })
    {
        const auto path = base + "/" + name;
        Kavrin::RemovalStep step { Kind::removeInFolder, parentOf (path), { path }, 0 };
        step.caseFrom = Kavrin::ignoresCaseFrom (step.target, rules.caseSensitive);
        EXPECT_FALSE (step.caseFrom.empty()) << name << ": the plan knows its folder ignores case";
        plan.steps.push_back (step);
    }
    // Who owns the folders above the test's own is the runner's business, not the case rule's (a
    // Mac runner's temporary folder is its account's): find, which root's replaceable check asks,
    // answers "nothing replaceable" here. The window's text, which has no watcher to end this
    // process group.
    auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript);
    const auto standIn = base + "/../find-stand-in";
    std::ofstream (standIn) << "#!/bin/sh\nexit 0\n";
    fs::permissions (standIn, fs::perms (0755));
    for (auto at = text.find ("/usr/bin/find"); at != std::string::npos; at = text.find ("/usr/bin/find", at))
        text.replace (at, 13, standIn);
    const auto script = base + "/../root-text.sh";
    std::ofstream (script) << text << "\n";
    const auto output = Kavrin::runShellCommand ("/bin/sh " + Kavrin::quoteForShell (script) + " 2>&1");
    fs::remove (script);
    fs::remove (standIn);

    const auto steps = Kavrin::readStepResults (output, 2);
    EXPECT_EQ (steps[0].status, Kavrin::StepResult::Status::ok) << output;
    EXPECT_EQ (steps[1].status, Kavrin::StepResult::Status::refused) << output;
    EXPECT_FALSE (fs::exists (base + "/plug-ins/A.vst"));
    EXPECT_TRUE (fs::exists (base + "/elsewhere/B.vst"));

    const auto check = Kavrin::readRemoval (plan, output).check;
    EXPECT_TRUE (check.remaining.empty());
    EXPECT_EQ (check.refused, std::vector<std::string> { base + "/Other/B.vst" });
    EXPECT_EQ (Kavrin::reasonText (check.reasonFor (base + "/Other/B.vst")), "a folder above it is a link");
}

// A path refused for a link above it names the first link on its way, where that leads (its text
// when it leads nowhere) and the path's real place, so that the refusal can say what to do.
TEST (RemovalCheck, ARefusalForALinkNamesTheLinkWhereItLeadsAndTheRealPlace)
{
    // The canonical temporary folder: a link above the test's own folder is not the case here.
    const auto base = fs::canonical (fs::temp_directory_path()).string() + "/kavrin-link-above-" + std::to_string (::getpid());
    fs::create_directories (base + "/elsewhere/VST/B.vst");
    fs::create_directory_symlink (base + "/elsewhere", base + "/Linked");
    fs::create_directory_symlink (base + "/nowhere", base + "/Gone");
    fs::create_directories (base + "/Plain");

    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::linuxRules();
    plan.steps = {
        { Kind::removeInFolder, base + "/Linked/VST", { base + "/Linked/VST/B.vst" }, 0 },
        { Kind::removeInFolder, base + "/Gone/VST", { base + "/Gone/VST/C.vst" }, 0 },
        { Kind::removeInFolder, base + "/Plain", { base + "/Plain/D.vst" }, 0 },
    };
    const auto check = Kavrin::checkAfterRemoval (plan);
    fs::remove_all (base);

    EXPECT_EQ (check.refused, (std::vector<std::string> { base + "/Linked/VST/B.vst", base + "/Gone/VST/C.vst" }));
    ASSERT_EQ (check.linksAbove.size(), 2u);
    const auto& linked = check.linksAbove.at (base + "/Linked/VST/B.vst");
    EXPECT_EQ (linked.link, base + "/Linked");
    EXPECT_EQ (linked.leadsTo, base + "/elsewhere");
    EXPECT_EQ (linked.real, base + "/elsewhere/VST/B.vst");
    const auto& gone = check.linksAbove.at (base + "/Gone/VST/C.vst");
    EXPECT_EQ (gone.link, base + "/Gone");
    EXPECT_EQ (gone.leadsTo, base + "/nowhere");
    EXPECT_EQ (gone.real, "");
    // Why root did not follow the first depends on who runs the test (its owner, the folders above).
    EXPECT_EQ (Kavrin::linkAboveText (linked), base + "/Linked leads to " + base + "/elsewhere (its real place: " + base
                                                   + "/elsewhere/VST/B.vst); root does not follow it: " + Kavrin::linkDoubtText (linked.doubt));
    EXPECT_EQ (gone.doubt, Kavrin::LinkDoubt::nowhere);
    EXPECT_EQ (Kavrin::linkAboveText (gone), base + "/Gone leads to " + base + "/nowhere, which is not there; root does not follow it: it leads to no folder");
}

TEST (EntryExpansion, OnlyALeadingTildeMeansTheHome)
{
    struct Case
    {
        const char* what;
        std::string entry, home;
        bool expands;
        std::string path;
    };
    // clang-format off
    const Case cases[] = {
        { "a home entry",                    "~/Library/Prefs",        "/Users/ann", true,  "/Users/ann/Library/Prefs" },
        { "the home alone",                  "~",                      "/Users/ann", true,  "/Users/ann" },
        { "a tilde inside a name",           "/Applications/Kavrin~2/K.app", "/Users/ann", true, "/Applications/Kavrin~2/K.app" },
        { "a tilde-user form is not ours",   "~bob/Library",           "/Users/ann", false, "" },
        { "trailing slashes go",             "/Library/Kavrin Audio//", "/Users/ann", true, "/Library/Kavrin Audio" },
        { "the root stays the root",         "/",                      "/Users/ann", true,  "/" },
        { "no home, no home entry",          "~/Library/Prefs",        "",           false, "" },
        { "no home leaves system paths",     "/Library/Prefs",         "",           true,  "/Library/Prefs" },
        { "a receipt has no path",           "com.kavrin-audio.pkg.X", "/Users/ann", false, "" },
        { "a relative name has no path",     "Library/Prefs",          "/Users/ann", false, "" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        std::string out = "stale";
        EXPECT_EQ (Kavrin::expandEntry (c.entry, c.home, out), c.expands) << c.what;
        EXPECT_EQ (out, c.path) << c.what;
    }
}

TEST (BundleLocation, TheFolderTwoLevelsAboveContentsMacOSWhateverItsName)
{
    struct Case
    {
        const char* what;
        std::string executable, bundle;
    };
    // clang-format off
    const Case cases[] = {
        { "an application bundle",     "/Applications/K.app/Contents/MacOS/K",    "/Applications/K.app" },
        { "a tilde in its folder",     "/Applications/Kavrin~2/K.app/Contents/MacOS/K", "/Applications/Kavrin~2/K.app" },
        { "no .app test, as on macOS", "/Applications/Contents/MacOS/K",          "/Applications" },
        { "right below the root",      "/Contents/MacOS/K",                        "/" },
        { "not in a bundle",           "/usr/bin/K",                               "/usr/bin/K" },
        { "already a bundle",          "/Applications/K.app",                      "/Applications/K.app" },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (Kavrin::bundlePathFor (c.executable), c.bundle) << c.what;
}

TEST (ProtectedFolders, NeverTheSystemsTopFoldersNorAHomeOrAboveOne)
{
    const std::vector<Kavrin::AccountHome> ann { { "/Users/ann", 501 } }, two { { "/Users/ann", 501 }, { "/Volumes/Home/bob", 502 } };
    for (const char* path : { "/", "/Applications", "/Library", "/System", "/Users", "/Volumes", "/Users/ann" })
        EXPECT_TRUE (Kavrin::isProtectedFolder (path, ann)) << path;

    EXPECT_TRUE (Kavrin::isProtectedFolder ("/Volumes/Home", two)) << "above the second home";
    EXPECT_FALSE (Kavrin::isProtectedFolder ("/Volumes/Home", ann));
    EXPECT_FALSE (Kavrin::isProtectedFolder ("/Users/ann/Apps/K.app", ann));
    EXPECT_FALSE (Kavrin::isProtectedFolder ("/Users/an", ann));
    const auto disk = DiskTable::diskOf ({ "/Users/ann.app/Contents/Resources/Kavrin-360 Uninstall" });
    EXPECT_FALSE (Kavrin::isRemovableBundle ("/Users/ann.app", { { "/Users/ann.app", 501 } }, disk)) << "a home named like a bundle";
    EXPECT_TRUE (Kavrin::isRemovableBundle ("/Users/ann.app", ann, disk));
}

} // namespace
