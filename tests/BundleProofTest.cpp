// Where names prove nothing, a folder goes only when it proves to be the suite's: the parser of
// property lists, the reading of a bundle by descriptor, and the plan's rule over a disk table.

#include "BundleProof.h"
#include "DiskTable.h"
#include "RemovalPlan.h"
#include "RemovalRun.h"
#include "Wording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Kavrin::BundleProof;
using Kavrin::Unproven;

std::string xmlWith (const std::string& inside)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + inside + "\n</plist>\n";
}

// Made by Python's plistlib: {"CFBundleIdentifier": "com.kavrin-audio.KavrinliftPro2D"} in the binary form.
const std::string binaryPlist (
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x5f\x10\x12\x43\x46\x42\x75\x6e\x64\x6c\x65\x49\x64\x65\x6e\x74\x69\x66\x69"
    "\x65\x72\x5f\x10\x20\x63\x6f\x6d\x2e\x6b\x61\x76\x72\x69\x6e\x2d\x61\x75\x64\x69\x6f\x2e\x4b\x61\x76\x72\x69\x6e\x6c\x69"
    "\x66\x74\x50\x72\x6f\x32\x44\x08\x0b\x20\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x43",
    102);

TEST (BundleIdentifier, IsReadByTheSystemsParserFromXmlAndBinaryAlike)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::optional<std::string> identifier;
    };
    // clang-format off
    const Case cases[] = {
        { "XML",                         xmlWith ("<dict><key>CFBundleIdentifier</key><string>com.kavrin-audio.K</string></dict>"), "com.kavrin-audio.K" },
        { "binary",                      binaryPlist,                                                                                "com.kavrin-audio.KavrinliftPro2D" },
        { "an entity in the string",     xmlWith ("<dict><key>CFBundleIdentifier</key><string>a&amp;b</string></dict>"),            "a&b" },
        { "no such key",                 xmlWith ("<dict><key>CFBundleName</key><string>com.kavrin-audio.K</string></dict>"),       std::nullopt },
        { "the key as a value",          xmlWith ("<dict><key>X</key><string>CFBundleIdentifier</string></dict>"),                  std::nullopt },
        { "not a string",                xmlWith ("<dict><key>CFBundleIdentifier</key><integer>7</integer></dict>"),                std::nullopt },
        { "an array at the top",         xmlWith ("<array><string>CFBundleIdentifier</string></array>"),                            std::nullopt },
        { "text that only looks like it", "CFBundleIdentifier = com.kavrin-audio.K\n",                                              std::nullopt },
        { "a binary list cut short",     binaryPlist.substr (0, 60),                                                                 std::nullopt },
        { "nothing",                     "",                                                                                         std::nullopt },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (Kavrin::bundleIdentifierIn (c.bytes), c.identifier) << c.what;
}

// A bundle laid out by the test's own account, which stands in for root here: each case changes one
// thing of it, and readBundle must see it through the folder it opened.
TEST (BundleReading, OnlyABundleClosedToOthersAllTheWayDownProvesAnything)
{
    const auto base = fs::path (::testing::TempDir()) / ("bundle-proof-" + std::to_string (::getpid()));
    const auto bundle = base / "K.vst";
    const auto plist = bundle / "Contents" / "Info.plist";
    const std::string suite = xmlWith ("<dict><key>CFBundleIdentifier</key><string>com.kavrin-audio.K</string></dict>");
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool opened;
        BundleProof proof;
    };
    // clang-format off
    const Case cases[] = {
        { "as an installer lays it",          [] {},                                                                       true,  BundleProof::identified },
        { "the bundle open to all",           [&] { fs::permissions (bundle, fs::perms (0777)); },                        true,  BundleProof::notClosed },
        { "Contents open to all",             [&] { fs::permissions (bundle / "Contents", fs::perms (0777)); },           true,  BundleProof::notClosed },
        { "Info.plist open to all",           [&] { fs::permissions (plist, fs::perms (0666)); },                          true,  BundleProof::notClosed },
        { "no Info.plist",                    [&] { fs::remove (plist); },                                                 true,  BundleProof::noPropertyList },
        { "no Contents",                      [&] { fs::remove_all (bundle / "Contents"); },                               true,  BundleProof::noPropertyList },
        { "Info.plist a link to a good one",  [&] { std::ofstream (base / "good") << suite; fs::remove (plist);
                                                    fs::create_symlink (base / "good", plist); },                          true,  BundleProof::notClosed },
        { "Contents a link to a good one",    [&] { fs::rename (bundle / "Contents", base / "Contents");
                                                    fs::create_symlink (base / "Contents", bundle / "Contents"); },        true,  BundleProof::notClosed },
        { "Info.plist a folder",              [&] { fs::remove (plist); fs::create_directory (plist); },                  true,  BundleProof::notClosed },
        { "Info.plist not a property list",   [&] { std::ofstream (plist) << "simulated Info.plist\n"; },                 true,  BundleProof::unreadable },
        { "the bundle a link to a good one",  [&] { fs::rename (bundle, base / "real.vst"); fs::create_symlink (base / "real.vst", bundle); },
                                                                                                                           false, BundleProof::notRead },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        fs::remove_all (base);
        fs::create_directories (bundle / "Contents");
        std::ofstream (plist) << suite;
        for (const auto& p : { bundle, bundle / "Contents" })
            fs::permissions (p, fs::perms (0755));
        fs::permissions (plist, fs::perms (0644));
        c.change();

        const auto facts = Kavrin::readBundle (bundle.string(), ::geteuid(), Kavrin::linuxRules());
        EXPECT_EQ (facts.opened, c.opened) << c.what;
        EXPECT_EQ (facts.proof, c.proof) << c.what;
        EXPECT_EQ (facts.identifier, c.proof == BundleProof::identified ? "com.kavrin-audio.K" : "") << c.what;
        struct stat own = {};
        if (c.opened && ::lstat (bundle.c_str(), &own) == 0)
        {
            EXPECT_EQ (facts.inode, (unsigned long long) own.st_ino) << c.what << ": the identity is the folder that was read";
        }
        // Another account's bundle proves nothing, whatever it says.
        if (c.proof == BundleProof::identified)
        {
            EXPECT_EQ (Kavrin::readBundle (bundle.string(), ::geteuid() + 1, Kavrin::linuxRules()).proof, BundleProof::notClosed) << c.what;
        }
    }
    fs::remove_all (base);
}

// Another account swaps a folder and a file under one name while the plan looks: what the facts
// say the name is belongs to the entry whose identity they give. A folder taken for a file (or for
// nothing) would be bound by identity and removed without its proof.
TEST (DiskLook, ANameSwappedWhileItIsLookedAtGivesTheFactsOfOneEntry)
{
    const auto base = fs::path (::testing::TempDir()) / ("disk-look-" + std::to_string (::getpid()));
    fs::create_directories (base / "folder.vst");
    std::ofstream (base / "file") << "x";
    const auto name = (base / "swapped.vst").string();
    struct stat folder = {}, file = {};
    ASSERT_EQ (::lstat ((base / "folder.vst").c_str(), &folder), 0);
    ASSERT_EQ (::lstat ((base / "file").c_str(), &file), 0);

    std::atomic<bool> done { false };
    std::thread swapper ([&] {
        const auto f = (base / "folder.vst").string(), r = (base / "file").string();
        while (! done)
            for (const auto& [from, to] : { std::pair { f, name }, std::pair { name, f }, std::pair { r, name }, std::pair { name, r } })
                ::rename (from.c_str(), to.c_str());
    });
    int seen = 0, wrong = 0;
    for (int i = 0; i < 200000 && wrong == 0; ++i)
    {
        const auto facts = Kavrin::factsOf (name, Kavrin::buildRules());
        if (! facts.present)
            continue;
        ++seen;
        const bool isFolder = facts.inode == folder.st_ino, isFile = facts.inode == file.st_ino;
        if (facts.link || ! facts.reachable || facts.folder != isFolder || facts.regularFile != isFile)
            ++wrong;
    }
    done = true;
    swapper.join();
    fs::remove_all (base);
    EXPECT_GT (seen, 0) << "the name was never there when looked at";
    EXPECT_EQ (wrong, 0) << "facts of two entries in one look, after " << seen << " looks";
}

struct ProofPlan : ::testing::TestWithParam<const Kavrin::PlatformRules*>
{
    const Kavrin::PlatformRules& rules() const { return *GetParam(); }
};

INSTANTIATE_TEST_SUITE_P (Rules, ProofPlan, ::testing::Values (&Kavrin::linuxRules(), &Kavrin::macRules()),
                          [] (const auto& rules) { return std::string (rules.param->name); });

// In a plug-in folder open to others, the suite's bundle goes by identity only once its Info.plist
// proved it; everything else is kept with its own reason, and folders only the administrators may
// change (or with the sticky bit) keep today's rule.
TEST_P (ProofPlan, AFolderWhereNamesProveNothingGivesUpOnlyWhatProvesToBeTheSuites)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST", suite = vst + "/KavrinliftPro2D.vst";
    enum class Expect
    {
        byIdentity,
        byName,
        kept
    };
    struct Case
    {
        const char* what;
        mode_t folderMode;
        bool bundleFolder; // else a link at the name
        BundleProof proof;
        std::string identifier;
        Expect expect;
        Unproven why;
    };
    const auto none = Unproven::sharedFolder;
    // clang-format off
    const Case cases[] = {
        { "the suite's bundle",                    0777,  true,  BundleProof::identified,     "com.kavrin-audio.KavrinliftPro2D", Expect::byIdentity, none },
        { "another maker's bundle",                0777,  true,  BundleProof::identified,     "com.other.Reverb",                 Expect::kept, Unproven::otherIdentifier },
        { "a prefix without its dot",              0777,  true,  BundleProof::identified,     "com.kavrin-audio",                 Expect::kept, Unproven::otherIdentifier },
        { "a maker whose name only begins alike",  0777,  true,  BundleProof::identified,     "com.kavrin-audiox.K",              Expect::kept, Unproven::otherIdentifier },
        { "no Info.plist",                         0777,  true,  BundleProof::noPropertyList, "",                                 Expect::kept, Unproven::noPropertyList },
        { "an Info.plist that names nothing",      0777,  true,  BundleProof::unreadable,     "",                                 Expect::kept, Unproven::unreadable },
        { "a bundle open to others",               0777,  true,  BundleProof::notClosed,      "",                                 Expect::kept, Unproven::notClosed },
        { "a bundle never read",                   0777,  true,  BundleProof::notRead,        "",                                 Expect::kept, Unproven::notClosed },
        { "group-writable for another group",      0775,  true,  BundleProof::noPropertyList, "",                                 Expect::kept, Unproven::noPropertyList },
        { "a link at its name: a file's rule",     0777,  false, BundleProof::notRead,        "",                                 Expect::byIdentity, none },
        { "with the sticky bit: names hold",       01777, true,  BundleProof::noPropertyList, "",                                 Expect::byName, none },
        { "only administrators: names hold",       0755,  true,  BundleProof::noPropertyList, "",                                 Expect::byName, none },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto disk = DiskTable::diskOf ({ suite + "/" });
        disk.files[vst] = DiskTable::folderFacts (c.folderMode, 0, 4242);
        auto& entry = disk.files[suite];
        entry.proof = c.proof;
        entry.identifier = c.identifier;
        if (! c.bundleFolder)
            entry.link = true;

        const auto plan = Kavrin::planRemoval (DiskTable::marking ({ &Kavrin::catalogueList (Kavrin::ListId::klp2d).entries }), {}, disk, rules());
        const auto* step = DiskTable::stepFor (plan, suite);
        const auto* kept = plan.unprovenAt (suite);
        switch (c.expect)
        {
            case Expect::byIdentity:
                ASSERT_NE (step, nullptr) << c.what;
                EXPECT_TRUE (step->byIdentity) << c.what;
                EXPECT_EQ (step->identity, "1 " + std::to_string (entry.inode)) << c.what;
                EXPECT_EQ (kept, nullptr) << c.what;
                break;
            case Expect::byName:
                ASSERT_NE (step, nullptr) << c.what;
                EXPECT_FALSE (step->byIdentity) << c.what;
                EXPECT_EQ (kept, nullptr) << c.what;
                break;
            case Expect::kept:
                EXPECT_EQ (step, nullptr) << c.what << ": a step removes it";
                ASSERT_NE (kept, nullptr) << c.what;
                EXPECT_EQ (kept->why, c.why) << c.what;
                break;
        }

        // Kept means refused with its reason, whatever root's shell said, and never complete.
        std::string allOk;
        for (std::size_t i = 0; i < plan.steps.size(); ++i)
            allOk += "kavrin-step " + std::to_string (i) + " ok\n";
        const auto result = Kavrin::readRemoval (plan, allOk + "kavrin-end\n", {});
        EXPECT_EQ (result.check.complete(), c.expect != Expect::kept) << c.what;
        if (c.expect == Expect::kept)
        {
            EXPECT_EQ (Kavrin::reasonText (result.check.reasonFor (suite)), Kavrin::unprovenReason (c.why)) << c.what;
            const auto said = Kavrin::windowVerdict (result, plan, false, {});
            EXPECT_EQ (said.kind, Kavrin::UninstallOutcome::Kind::incomplete) << c.what;
            EXPECT_NE (said.warning.find (Kavrin::unprovenReason (c.why)), std::string::npos) << c.what << ": " << said.warning;
        }
    }
}

// A folder entry that is no bundle needs its folder to be the suite's own: beside the suite's own
// folders no other vendor's folder stands, so a name there still proves enough with its identity.
TEST_P (ProofPlan, AFolderThatIsNoBundleGoesOnlyFromAFolderOfTheSuitesOwn)
{
    const std::string apps = "/Applications", suiteApps = apps + "/Kavrin Audio";
    const std::string processors = "/Library/Application Support/Kavrin Audio/Processors";
    const std::string processor = processors + "/Kavrin-MixCore-Processor.bundle";
    const PathList* kaAll = nullptr;
    for (const auto& list : Kavrin::catalogueLists())
        if (std::find (list.entries.begin(), list.entries.end(), suiteApps) != list.entries.end())
            kaAll = &list.entries;
    ASSERT_NE (kaAll, nullptr);

    auto disk = DiskTable::diskOf ({ suiteApps + "/", processor + "/" });
    disk.files[apps] = DiskTable::folderFacts (0777);
    disk.files[processors] = DiskTable::folderFacts (0777);
    EXPECT_TRUE (Kavrin::isSuiteFolder (processors, Kavrin::suiteCatalogue(), rules()));
    EXPECT_FALSE (Kavrin::isSuiteFolder (apps, Kavrin::suiteCatalogue(), rules()));

    const auto plan = Kavrin::planRemoval (DiskTable::marking ({ kaAll, &Kavrin::catalogueList (Kavrin::ListId::kps).entries }), {}, disk, rules());
    ASSERT_NE (plan.unprovenAt (suiteApps), nullptr) << "the suite's folder in a folder other makers share";
    EXPECT_EQ (plan.unprovenAt (suiteApps)->why, Unproven::sharedFolder);
    EXPECT_EQ (DiskTable::stepFor (plan, suiteApps), nullptr);
    // No Info.plist is read there, nor needed.
    const auto* step = DiskTable::stepFor (plan, processor);
    ASSERT_NE (step, nullptr);
    EXPECT_TRUE (step->byIdentity);
    EXPECT_EQ (plan.unprovenAt (processor), nullptr);
}

// What an earlier run left in a step folder goes back only from root's own 0700 step folder that
// holds one entry, in a folder root removes from by identity.
TEST_P (ProofPlan, OnlyRootsOwnStepFolderWithOneEntryIsPutBack)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST";
    struct Case
    {
        const char* what;
        mode_t folderMode;
        uid_t owner;
        mode_t mode;
        std::vector<std::string> entries;
        bool putBack;
    };
    // clang-format off
    const Case cases[] = {
        { "root's, 0700, one entry",         0777, 0,    S_IFDIR | 0700, { "KavrinliftPro2D.vst" },     true  },
        { "another account's",               0777, 4242, S_IFDIR | 0700, { "KavrinliftPro2D.vst" },     false },
        { "open to others",                  0777, 0,    S_IFDIR | 0755, { "KavrinliftPro2D.vst" },     false },
        { "a link",                          0777, 0,    S_IFLNK | 0777, { "KavrinliftPro2D.vst" },     false },
        { "two entries",                     0777, 0,    S_IFDIR | 0700, { "KavrinliftPro2D.vst", "x" }, false },
        { "empty",                           0777, 0,    S_IFDIR | 0700, {},                             false },
        { "in a folder where names hold",    0755, 0,    S_IFDIR | 0700, { "KavrinliftPro2D.vst" },     false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto disk = DiskTable::diskOf ({ vst + "/" });
        disk.files[vst] = DiskTable::folderFacts (c.folderMode);
        Kavrin::StepFolder step { ".kavrin-step.AbC123", c.owner, c.mode, c.entries, true };
        disk.stepFolders[vst] = { step };
        const auto stranded = Kavrin::strandedEntries (disk, rules());
        ASSERT_EQ (stranded.size(), c.putBack ? 1u : 0u) << c.what;
        if (c.putBack)
        {
            EXPECT_EQ (stranded[0].folder, vst);
            EXPECT_EQ (stranded[0].stepFolder, ".kavrin-step.AbC123");
            EXPECT_EQ (stranded[0].name, "KavrinliftPro2D.vst");
        }
    }
}

// An entry whose step never reported was never removed: its name may be empty while it sits in
// root's step folder.
TEST (CutShort, AStepThatNeverReportedNeverSaysRemoved)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST", suite = vst + "/K.vst";
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::linuxRules();
    Kavrin::RemovalStep step { Kavrin::RemovalStep::Kind::removeInFolder, vst, { suite }, 0 };
    step.byIdentity = true;
    step.identity = "1 2";
    plan.steps = { step };
    const auto result = Kavrin::readRemoval (plan, "", {});
    ASSERT_EQ (result.check.refused, std::vector<std::string> { suite });
    EXPECT_EQ (Kavrin::reasonText (result.check.reasonFor (suite)), Kavrin::cutShortReason);
    EXPECT_TRUE (Kavrin::consoleLeftSomething (result));
}
} // namespace
