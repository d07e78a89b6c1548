// Links above a planned folder: the plan follows those only an administrator could have made or
// could change (tables of snapshots, under both rule sets), and root's own functions find each link
// again before entering where it leads (run by /bin/sh over a temporary folder).

#include "AdministratorLinks.h"
#include "DiskTable.h"
#include "Removal.h"
#include "RemovalCheck.h"
#include "RemovalPlan.h"
#include "Report.h"
#include "RemovalRun.h"
#include "RootShell.h"
#include "ShellRunner.h"
#include "Wording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Kavrin::LinkDoubt;

struct LinkPlan : ::testing::TestWithParam<const Kavrin::PlatformRules*>
{
    const Kavrin::PlatformRules& rules() const { return *GetParam(); }

    static Kavrin::FileFacts linkFacts (const std::string& text, uid_t owner, const Kavrin::FileFacts& target)
    {
        auto f = target;
        f.link = true;
        f.linkText = text;
        f.linkOwner = owner;
        return f;
    }
};

constexpr uid_t admin = 501, standard = 502, other = 4243;

// The VST folder moved behind a link: the suite's bundle goes from its real place only where
// nobody but an administrator could have made the link or could change where it leads.
TEST_P (LinkPlan, ALinkIsFollowedOnlyWhereOnlyAnAdministratorCouldHaveMadeOrChangedIt)
{
    const std::string plugIns = "/Library/Audio/Plug-Ins", vst = plugIns + "/VST", suite = vst + "/KavrinliftPro2D.vst";
    enum class Expect
    {
        byName, ///< followed, removed by name at its real place
        byIdentity, ///< followed, its real folder others': by identity, proven
        kept, ///< followed, its real folder others': kept unproven
        asWritten ///< not followed: root refuses at the link, naming it
    };
    struct Case
    {
        const char* what;
        uid_t linkOwner;
        mode_t holderMode;
        std::string real; // where the link leads
        mode_t realMode;
        uid_t realOwner;
        Kavrin::VolumeFacts volume;
        Kavrin::BundleProof proof;
        Expect expect;
        LinkDoubt doubt;
    };
    const auto proven = Kavrin::BundleProof::identified, noPlist = Kavrin::BundleProof::noPropertyList;
    const auto none = LinkDoubt::none;
    const Kavrin::VolumeFacts system {};
    // clang-format off
    const Case cases[] = {
        { "root's link in root's folder to root's folder",       0,        0755,  "/Library/Studio/VST",        0755,  0,     system,          noPlist, Expect::byName,     none },
        { "an administrator's link",                             admin,    0755,  "/Library/Studio/VST",        0755,  0,     system,          noPlist, Expect::byName,     none },
        { "administrators may write its folder",                 0,        0775,  "/Library/Studio/VST",        0755,  0,     system,          noPlist, Expect::byName,     none },
        { "a standard account's link",                           standard, 0755,  "/Library/Studio/VST",        0755,  0,     system,          noPlist, Expect::asWritten,  LinkDoubt::owner },
        { "root's link in a folder open to all",                 0,        0777,  "/Library/Studio/VST",        0755,  0,     system,          noPlist, Expect::asWritten,  LinkDoubt::folderOpen },
        { "root's link in a sticky folder open to all",          0,        01777, "/Library/Studio/VST",        0755,  0,     system,          noPlist, Expect::asWritten,  LinkDoubt::folderOpen },
        { "to a folder inside another account's home",           0,        0755,  "/Users/eve/Music/VST",       0755,  0,     system,          noPlist, Expect::asWritten,  LinkDoubt::wayOpen },
        { "to a folder another account owns: proven goes",       0,        0755,  "/Library/Studio/VST",        0755,  other, system,          proven,  Expect::byIdentity, none },
        { "to a folder another account owns: unproven stays",    0,        0755,  "/Library/Studio/VST",        0755,  other, system,          noPlist, Expect::kept,       none },
        { "to a folder open to all: proven goes",                0,        0755,  "/Library/Studio/VST",        0777,  0,     system,          proven,  Expect::byIdentity, none },
        { "to a volume whose ownership is ignored: proven",      0,        0755,  "/Volumes/Studio",            0755,  0,     { true, 0 },     proven,  Expect::byIdentity, none },
        { "to a volume whose ownership is ignored: unproven",    0,        0755,  "/Volumes/Studio",            0755,  0,     { true, 0 },     noPlist, Expect::kept,       none },
        { "to a volume a standard account mounted",              0,        0755,  "/Volumes/Studio",            0755,  0,     { false, standard }, noPlist, Expect::kept,   none },
        { "to a volume an administrator mounted",                0,        0755,  "/Volumes/Studio",            0755,  0,     { false, admin },    noPlist, Expect::byName, none },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto disk = DiskTable::diskOf ({ suite + "/", c.real + "/KavrinliftPro2D.vst/" });
        disk.administrators = { 0, admin };
        // The folder named as a case says; the account's home is the account's.
        auto realFacts = DiskTable::folderFacts (c.realMode, c.realOwner);
        realFacts.volume = c.volume;
        disk.files[c.real] = realFacts;
        if (c.real.rfind ("/Users/eve/", 0) == 0)
            disk.files["/Users/eve"] = DiskTable::folderFacts (0755, other);
        disk.files[plugIns] = DiskTable::folderFacts (c.holderMode, 0, rules().administratorsGroup);
        disk.files[vst] = linkFacts (c.real, c.linkOwner, realFacts);
        // What the disk says of the bundle through the link is its real one's.
        disk.files[suite] = disk.files[c.real + "/KavrinliftPro2D.vst"];
        disk.files[suite].proof = c.proof;
        disk.files[suite].identifier = c.proof == proven ? "com.kavrin-audio.KavrinliftPro2D" : "";

        const auto plan = Kavrin::planRemoval (DiskTable::marking ({ &Kavrin::catalogueList (Kavrin::ListId::klp2d).entries }), {}, disk, rules());
        const auto* step = DiskTable::stepFor (plan, suite);
        const auto* kept = plan.unprovenAt (suite);
        const auto way = Kavrin::wayThroughLinks (
            vst, [&disk] (const std::string& p) -> const Kavrin::FileFacts& { return disk.at (p); }, disk.administrators, rules());
        EXPECT_EQ (way.doubt, c.doubt) << c.what;

        const auto real = c.real + "/KavrinliftPro2D.vst";
        switch (c.expect)
        {
            case Expect::byName:
            case Expect::byIdentity:
                ASSERT_NE (step, nullptr) << c.what;
                EXPECT_EQ (step->real, c.real) << c.what;
                EXPECT_EQ (step->links, (std::vector<Kavrin::FollowedLink> { { vst, c.real, c.linkOwner } })) << c.what;
                EXPECT_EQ (step->byIdentity, c.expect == Expect::byIdentity) << c.what;
                EXPECT_EQ (plan.realPathOf (suite), real) << c.what;
                EXPECT_EQ (kept, nullptr) << c.what;
                if (c.expect == Expect::byIdentity)
                {
                    // What an earlier run left in its step folder there goes back through the link too.
                    auto left = disk;
                    left.stepFolders[vst] = { { ".kavrin-step.a1", 0, S_IFDIR | 0700, { "KavrinliftPro2D.vst" }, true } };
                    const auto stranded = Kavrin::strandedEntries (left, rules());
                    ASSERT_EQ (stranded.size(), 1u) << c.what;
                    EXPECT_EQ (stranded[0].real, c.real) << c.what;
                    EXPECT_EQ (stranded[0].links, step->links) << c.what;
                    EXPECT_NE (Kavrin::recoveryShellText (stranded, rules()).find ("follow "), std::string::npos) << c.what;
                }
                break;
            case Expect::kept:
                EXPECT_EQ (step, nullptr) << c.what << ": a step removes it";
                ASSERT_NE (kept, nullptr) << c.what;
                EXPECT_EQ (kept->real, real) << c.what;
                EXPECT_EQ (plan.realPathOf (suite), real) << c.what;
                break;
            case Expect::asWritten:
                ASSERT_NE (step, nullptr) << c.what;
                EXPECT_EQ (step->real, "") << c.what;
                EXPECT_TRUE (step->links.empty()) << c.what;
                EXPECT_EQ (plan.realPathOf (suite), suite) << c.what;
                break;
        }
        // What the console reports carries the real place where root removes from it, or keeps it.
        Kavrin::RemovalRequest request;
        request.marks = DiskTable::marking ({ &Kavrin::catalogueList (Kavrin::ListId::klp2d).entries });
        request.rules = &rules();
        request.catalogue = &Kavrin::suiteCatalogue();
        const auto prepared = Kavrin::prepareRemoval (request, disk);
        const auto planned = std::find_if (prepared.planned.begin(), prepared.planned.end(), [&suite] (const auto& p) { return p.path == suite; });
        ASSERT_NE (planned, prepared.planned.end()) << c.what;
        EXPECT_EQ (planned->real, c.expect == Expect::asWritten ? std::string() : real) << c.what;

        // Root's text enters the real folder only after finding the link again.
        const auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::consoleProgram);
        const bool follows = c.expect == Expect::byName || c.expect == Expect::byIdentity;
        EXPECT_EQ (text.find ("follow ") != std::string::npos && text.find (" \"VST\" " + std::to_string (c.linkOwner) + " \"" + c.real + "\" && remove_") != std::string::npos,
                   follows)
            << c.what;
    }
}

// At most four links in a row, relative ones resolved from the folder that holds them; a link
// that leads to no folder is not followed.
TEST_P (LinkPlan, AChainOfLinksIsFollowedToItsEndOrNotAtAll)
{
    const std::string vst = "/Library/Audio/Plug-Ins/VST";
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // path, text: the first is vst
        std::string real;
        LinkDoubt doubt;
    };
    // clang-format off
    const Case cases[] = {
        { "one relative link", { { vst, "../../Studio/VST" } }, "/Library/Studio/VST", LinkDoubt::none },
        { "four in a row", { { vst, "/Library/A" }, { "/Library/A", "/Library/B" }, { "/Library/B", "C" }, { "/Library/C", "/Library/Studio/VST" } },
          "/Library/Studio/VST", LinkDoubt::none },
        { "five in a row", { { vst, "/Library/A" }, { "/Library/A", "/Library/B" }, { "/Library/B", "/Library/C" }, { "/Library/C", "/Library/D" },
                             { "/Library/D", "/Library/Studio/VST" } }, "", LinkDoubt::tooMany },
        { "a link above the target", { { "/Library/Audio/Plug-Ins", "/Library/Studio/Plug-Ins" } }, "/Library/Studio/Plug-Ins/VST", LinkDoubt::none },
        { "to a file", { { vst, "/Library/Studio/file" } }, "", LinkDoubt::nowhere },
        { "to nothing", { { vst, "/Library/Studio/gone" } }, "", LinkDoubt::nowhere },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto disk = DiskTable::diskOf ({ "/Library/Studio/VST/", "/Library/Studio/Plug-Ins/VST/", "/Library/Studio/file", vst + "/" });
        for (const auto& [path, text] : c.links)
            disk.files[path] = linkFacts (text, 0, DiskTable::folderFacts());
        const auto way = Kavrin::wayThroughLinks (
            vst, [&disk] (const std::string& p) -> const Kavrin::FileFacts& { return disk.at (p); }, disk.administrators, rules());
        EXPECT_EQ (way.doubt, c.doubt) << c.what;
        EXPECT_EQ (way.followable(), c.doubt == LinkDoubt::none) << c.what;
        if (c.doubt == LinkDoubt::none)
        {
            EXPECT_EQ (way.real, c.real) << c.what;
            EXPECT_EQ (way.links.size(), c.links.size()) << c.what;
        }
    }
}

// Root compares where it is with the real folder under the real folder's volume's case rule, and
// with each link's folder under that folder's own: not the written path's.
TEST_P (LinkPlan, EachFolderRootEntersHasItsOwnVolumesCaseRule)
{
    const std::string plugIns = "/Library/Audio/Plug-Ins", vst = plugIns + "/VST", suite = vst + "/KavrinliftPro2D.vst", real = "/Volumes/Studio/VST";
    struct Case
    {
        const char* what;
        bool systemIgnoresCase, studioIgnoresCase;
        std::string stepFrom, linkFrom;
    };
    // clang-format off
    const Case cases[] = {
        { "both ignore case",               true,  true,  "/",               "/" },
        { "only the studio's volume does",  false, true,  "/Volumes/Studio", ""  },
        { "only the system's does",         true,  false, "",                "/" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto disk = DiskTable::diskOf ({ suite + "/", real + "/KavrinliftPro2D.vst/" });
        disk.files[vst] = linkFacts (real, 0, DiskTable::folderFacts());
        disk.files[suite] = disk.files[real + "/KavrinliftPro2D.vst"];
        for (const auto& folder : { "/", "/Library", "/Library/Audio", "/Library/Audio/Plug-Ins", "/Volumes" })
            disk.caseSensitive[folder] = ! c.systemIgnoresCase;
        for (const auto& folder : { "/Volumes/Studio", "/Volumes/Studio/VST" })
            disk.caseSensitive[folder] = ! c.studioIgnoresCase;

        const auto plan = Kavrin::planRemoval (DiskTable::marking ({ &Kavrin::catalogueList (Kavrin::ListId::klp2d).entries }), {}, disk, rules());
        const auto* step = DiskTable::stepFor (plan, suite);
        ASSERT_NE (step, nullptr) << c.what;
        ASSERT_EQ (step->real, real) << c.what;
        EXPECT_EQ (step->caseFrom, c.stepFrom) << c.what;
        ASSERT_EQ (step->links.size(), 1u) << c.what;
        EXPECT_EQ (step->links[0].caseFrom, c.linkFrom) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P (Rules, LinkPlan, ::testing::Values (&Kavrin::linuxRules(), &Kavrin::macRules()),
                          [] (const auto& rules) { return std::string (rules.param->name); });

// The report names a path behind an administrator's link as written and at its real place (the
// step its real folder), and a path refused for a link with why root did not follow it, not with the
// plan's real place.
TEST (ConsoleReport, BehindAnAdministratorsLinkBothPathsAreNamedAndARefusedLinkSaysWhy)
{
    Console::Report report;
    report.command = "remove";
    report.plan.rules = &Kavrin::linuxRules();
    report.plan.steps = { { Kavrin::RemovalStep::Kind::removeInFolder, "/L/VST", { "/L/VST/a.vst" }, 0 },
                          { Kavrin::RemovalStep::Kind::removeInFolder, "/L/AU", { "/L/AU/b.component" }, 0 } };
    for (auto& step : report.plan.steps)
    {
        step.real = "/S" + step.target.substr (2);
        step.links = { { step.target, step.real, 0 } };
    }
    report.planned = { { "/L/VST/a.vst", 0, true, {}, false, "/S/VST/a.vst" }, { "/L/AU/b.component", 0, true, {}, false, "/S/AU/b.component" } };
    Kavrin::RemovalCheck check;
    check.refused = { "/L/AU/b.component" };
    check.linksAbove["/L/AU/b.component"] = { "/L/AU", "/X/AU", "/X/AU/b.component", LinkDoubt::changed };
    report.removal = Kavrin::readRemoval (report.plan, "kavrin-step 0 ok\nkavrin-step 1 refused\nkavrin-end\n", check);

    const auto document = Console::reportDocument (report);
    const auto& a = document["paths"][0];
    EXPECT_EQ (a["outcome"], "removed") << a;
    EXPECT_EQ (a["real"], "/S/VST/a.vst") << a;
    EXPECT_EQ (document["steps"][0]["real"], "/S/VST");
    const auto& b = document["paths"][1];
    EXPECT_EQ (b["outcome"], "refused") << b;
    EXPECT_FALSE (b.contains ("real")) << "the link names where it leads now: " << b;
    EXPECT_EQ (b["link"]["leadsTo"], "/X/AU") << b;
    EXPECT_EQ (b["link"]["why"], "it leads elsewhere than when the removal was planned") << b;
}

// The check afterwards: behind links still as planned, a real folder that is gone (a later step
// removed it) means its entries are gone; behind a link that leads elsewhere now, they are refused.
TEST (RemovalCheck, BehindAnAdministratorsLinkAGoneRealFolderIsGoneAndARetargetedLinkRefused)
{
    const auto base = fs::canonical (fs::temp_directory_path()).string() + "/kavrin-check-follow-" + std::to_string (::getpid());
    fs::remove_all (base);
    fs::create_directories (base + "/Real");
    fs::create_directories (base + "/Other/Sub/a.vst");
    fs::create_directory_symlink (base + "/Real", base + "/Linked");

    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::linuxRules();
    plan.steps = { { Kavrin::RemovalStep::Kind::removeInFolder, base + "/Linked/Sub", { base + "/Linked/Sub/a.vst" }, 0 } };
    plan.steps[0].real = base + "/Real/Sub";
    plan.steps[0].links = { { base + "/Linked", base + "/Real", (uid_t) ::geteuid() } };
    const auto gone = Kavrin::checkAfterRemoval (plan);
    EXPECT_TRUE (gone.complete()) << (gone.refused.empty() ? "" : gone.refused[0]);

    fs::remove (base + "/Linked");
    fs::create_directory_symlink (base + "/Other", base + "/Linked");
    const auto retargeted = Kavrin::checkAfterRemoval (plan);
    fs::remove_all (base);
    EXPECT_EQ (retargeted.refused, std::vector<std::string> { base + "/Linked/Sub/a.vst" });
    ASSERT_EQ (retargeted.linksAbove.count (base + "/Linked/Sub/a.vst"), 1u);
    EXPECT_EQ (retargeted.linksAbove.at (base + "/Linked/Sub/a.vst").doubt, LinkDoubt::changed);
}

// Root's own functions find each link again as the plan found it before entering where it leads:
// whatever changed between the plan and the run makes the step refused, naming the link, and the
// entries at both places stay. A stand-in for find answers "nothing replaceable" for the ways up
// and asks the real find the rest, the test's account standing in for root.
TEST (RootGuard, RootFindsEachLinkAgainBeforeEnteringWhereItLeads)
{
    const auto& rules = Kavrin::buildRules();
    const auto me = std::to_string (::geteuid());
    const auto base = fs::canonical (fs::temp_directory_path()) / ("kavrin-follow-" + std::to_string (::getpid()));
    const auto holder = (base / "Plug-Ins").string(), link = holder + "/VST", real = (base / "Studio" / "VST").string();
    const auto elsewhere = (base / "Other" / "VST").string(), withLineFeed = (base / "Studio" / "VST\n").string();
    const auto standIn = (base / "find").string();

    struct Case
    {
        const char* what;
        void (*change) (const std::string& link, const std::string& holder, const std::string& elsewhere, const std::string& withLineFeed);
        bool plannedOwnerIsOther; // the plan found another owner
        bool removed;
    };
    // clang-format off
    const Case cases[] = {
        { "as planned",                      [] (auto&, auto&, auto&, auto&) {},                                                         false, true  },
        { "retargeted between plan and run", [] (auto& l, auto&, auto& e, auto&) { fs::remove (l); fs::create_directory_symlink (e, l); }, false, false },
        { "its text a line feed longer",     [] (auto& l, auto&, auto&, auto& n) { fs::remove (l); fs::create_directory_symlink (n, l); }, false, false },
        { "owned by another than planned",   [] (auto&, auto&, auto&, auto&) {},                                                         true,  false },
        { "its folder opened to all",        [] (auto&, auto& h, auto&, auto&) { fs::permissions (h, fs::perms (0777)); },                false, false },
        { "a folder in its place",           [] (auto& l, auto&, auto&, auto&) { fs::remove (l); fs::create_directories (l + "/A.vst"); }, false, false },
    };
    // clang-format on
    // Under this machine's /bin/sh and bash, the Mac's.
    for (const auto& c : cases)
        for (const char* shell : { "/bin/sh", "/bin/bash" })
        {
            fs::remove_all (base);
            for (const auto& folder : { real, elsewhere, withLineFeed })
                fs::create_directories (folder + "/A.vst");
            fs::create_directories (holder);
            fs::permissions (holder, fs::perms (0755));
            fs::create_directory_symlink (real, link);
            std::ofstream (standIn) << "#!/bin/sh\ncase $1 in ./..*) exit 0 ;; esac\np=\nfor a; do shift; [ \"$p\" = -user ] && [ \"$a\" = 0 ] && a=" << me
                                    << "; set -- \"$@\" \"$a\"; p=$a; done\nexec /usr/bin/find \"$@\"\n";
            fs::permissions (standIn, fs::perms (0755));

            Kavrin::RemovalPlan plan;
            plan.rules = &rules;
            plan.steps = { { Kavrin::RemovalStep::Kind::removeInFolder, link, { link + "/A.vst" }, 0 } };
            plan.steps[0].real = real;
            plan.steps[0].links = { { link, real, (uid_t)::geteuid() + (c.plannedOwnerIsOther ? 1 : 0) } };
            c.change (link, holder, elsewhere, withLineFeed);

            auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript);
            for (auto at = text.find ("/usr/bin/find"); at != std::string::npos; at = text.find ("/usr/bin/find", at))
                text.replace (at, 13, standIn);
            std::ofstream (base / "root-text.sh") << text << "\n";
            const auto output = Kavrin::runShellCommand (std::string (shell) + " " + Kavrin::quoteForShell ((base / "root-text.sh").string()) + " 2>&1");

            const auto said = Kavrin::readStepResults (output, 1)[0];
            EXPECT_EQ (said.status, c.removed ? Kavrin::StepResult::Status::ok : Kavrin::StepResult::Status::refused) << c.what << ", " << shell << ": " << output;
            EXPECT_EQ (said.error, "") << c.what;
            EXPECT_EQ (fs::exists (real + "/A.vst"), ! c.removed) << c.what;
            for (const auto& folder : { elsewhere, withLineFeed })
                EXPECT_TRUE (fs::exists (folder + "/A.vst")) << c.what;

            // The check afterwards agrees; a link that leads elsewhere now is named with why.
            const auto result = Kavrin::readRemoval (plan, output);
            EXPECT_EQ (result.check.complete(), c.removed) << c.what;
            if (std::string (c.what) == "retargeted between plan and run")
            {
                ASSERT_EQ (result.check.linksAbove.count (link + "/A.vst"), 1u) << c.what;
                const auto& above = result.check.linksAbove.at (link + "/A.vst");
                EXPECT_EQ (above.link, link);
                EXPECT_EQ (above.leadsTo, elsewhere);
                EXPECT_EQ (above.doubt, LinkDoubt::changed);
                EXPECT_NE (Kavrin::linkAboveText (above).find ("root does not follow it: it leads elsewhere than when the removal was planned"), std::string::npos);
            }
        }
    fs::remove_all (base);
}
} // namespace
