#include "InstallStatus.h"
#include "RemovalCommand.h"
#include "RunnerLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
const std::string runner = "\"/Apps/K.app/Contents/Resources/Kavrin-360 Uninstall\"";
const std::string home = "/Users/ann";
const Kavrin::RemovalContext context { home, 501, "" };
const std::string opening = runner + " 2>&1 <<END\ndo shell script \"";
const std::string closing = "\" with administrator privileges\nEND";
const std::string services = "/bin/launchctl unload /Library/LaunchDaemons/com.kavrin-audio.K360Host.plist;"
                             "/bin/launchctl unload /Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist;"
                             "killall Kavrin-Settings;";
const std::string asAnn = "/usr/bin/sudo -n -u '#501' /bin/rm -Rf -- ";

StatusMap noMarks()
{
    StatusMap marks;
    for (const auto& named : Kavrin::namedLists())
        marks[*named.list] = false;
    return marks;
}

std::string command (const StatusMap& marks)
{
    return Kavrin::buildRemovalCommand (runner, Kavrin::planRemoval (marks, context));
}

// The expected removal and receipt parts for lists in the given order: every system path of these
// catalogue lists (none needs escaping) as one quoted word for root, then the home's for Ann's own
// rights, with trailing slashes dropped, then their receipts.
std::string expectedParts (const std::vector<PathList>& lists)
{
    std::string system = "rm -Rf -- ", own, receipts;
    for (const auto& list : lists)
        for (auto e : list)
        {
            if (e.size() > 1 && e.back() == '/')
                e.pop_back();
            if (e.rfind ("com.", 0) == 0)
                receipts += "pkgutil --forget " + e + ";";
            else if (e[0] == '~')
                own += "\\\"" + home + e.substr (1) + "\\\" ";
            else
                system += "\\\"" + e + "\\\" ";
        }
    return system + ";" + (own.empty() ? "" : asAnn + own + ";") + receipts;
}

struct CommandTest : ::testing::Test
{
    void SetUp() override { Kavrin::restoreStartupCatalogue(); }
    void TearDown() override { Kavrin::restoreStartupCatalogue(); }
};

TEST_F (CommandTest, NothingMarkedStillStartsTheRunnerWithAnEmptyRemoval)
{
    EXPECT_EQ (command (noMarks()), opening + "rm -Rf -- ;" + closing);
}

TEST_F (CommandTest, OneProductGivesItsPathsAsQuotedWords)
{
    auto marks = noMarks();
    marks[kpksae] = true;
    EXPECT_EQ (command (marks), opening + "rm -Rf -- \\\"/Applications/Kavrin Audio/Kavrin-Pak Encoder.app\\\" ;" + closing);

    marks[preferences] = true;
    EXPECT_EQ (command (marks), opening + expectedParts ({ kpksae, preferences }) + closing);
    EXPECT_NE (command (marks).find (asAnn + "\\\"/Users/ann/Library/Application Support/Kavrin Audio\\\" "), std::string::npos);
    EXPECT_EQ (command (marks).find ("launchctl"), std::string::npos);
    EXPECT_EQ (command (marks).find ("killall"), std::string::npos);
}

TEST_F (CommandTest, SharedServicesAreStoppedBeforeAnythingIsDeleted)
{
    auto marks = noMarks();
    marks[kps_klp3d] = true;
    EXPECT_EQ (command (marks), opening + services + expectedParts ({ kps_klp3d }) + closing);
}

TEST_F (CommandTest, EverythingWithAllAndOptionVisitsListsInContentOrder)
{
    tester.push_back ("/Applications/Kavrin-360 Uninstall.app");
    auto marks = noMarks();
    std::vector<PathList> lists;
    for (auto& [list, marked] : marks)
        marked = true;
    marks[tester] = true;
    for (const auto& [list, marked] : marks)
        lists.push_back (list);
    std::sort (lists.begin(), lists.end()); // independent of the map's own order

    const auto text = command (marks);
    EXPECT_EQ (text, opening + services + expectedParts (lists) + closing);

    // A path in two lists is removed twice; receipts come once per list, after every removal.
    const std::string shared = "\\\"/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst\\\" ";
    const auto first = text.find (shared);
    EXPECT_NE (text.find (shared, first + 1), std::string::npos);
    EXPECT_GT (text.find ("pkgutil"), text.rfind ("\\\" "));
    EXPECT_NE (text.find ("\\\"/Applications/Kavrin-360 Uninstall.app\\\" "), std::string::npos);
    // The support folder goes as a name, not as "folder/", which would empty a link's target.
    EXPECT_NE (text.find ("\\\"/Library/Application Support/Kavrin Audio\\\" "), std::string::npos);
    EXPECT_EQ (text.find ("Kavrin Audio/\\\""), std::string::npos);
}

TEST_F (CommandTest, WithoutAHomeNoHomeEntryTakesPart)
{
    auto marks = noMarks();
    marks[preferences] = true;
    const auto plan = Kavrin::planRemoval (marks, { "", 501, "" });

    EXPECT_EQ (plan.homeEntriesLeftOut, 4);
    EXPECT_TRUE (plan.homePaths.empty());
    EXPECT_EQ (plan.systemPaths, std::vector<std::string> { "/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml" });
    EXPECT_EQ (Kavrin::buildRemovalCommand (runner, plan),
               opening + "rm -Rf -- \\\"/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml\\\" ;" + closing);
}

TEST_F (CommandTest, ThePlainShellTextIsTheSameCommandWithoutTheRunner)
{
    auto marks = noMarks();
    marks[kps_klp3d] = true;
    marks[preferences] = true;
    const auto plan = Kavrin::planRemoval (marks, context);
    const auto text = Kavrin::removalShellText (plan, Kavrin::PathQuoting::plainShell);

    EXPECT_EQ (text.rfind (services + "rm -Rf -- \"/Library/Application Support/Kavrin Audio/K360Host\" ", 0), 0u);
    EXPECT_NE (text.find (";" + asAnn + "\"/Users/ann/Library/Audio/Plug-Ins/VST/Kavrin-Return.vst\" "), std::string::npos);
    const std::string last = ";pkgutil --forget com.kavrin-audio.pkg.Kavrin-Apex;";
    EXPECT_EQ (text.substr (text.size() - last.size()), last);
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

TEST (ProtectedFolders, NeverTheSystemsTopFoldersNorTheHomeOrAboveIt)
{
    for (const char* path : { "/", "/Applications", "/Library", "/System", "/Users", "/Volumes", "/Users/ann" })
        EXPECT_TRUE (Kavrin::isProtectedFolder (path, "/Users/ann")) << path;

    EXPECT_TRUE (Kavrin::isProtectedFolder ("/Volumes/Home", "/Volumes/Home/ann"));
    EXPECT_FALSE (Kavrin::isProtectedFolder ("/Users/ann/Apps/K.app", "/Users/ann"));
    EXPECT_FALSE (Kavrin::isProtectedFolder ("/Users/an", "/Users/ann"));
    EXPECT_FALSE (Kavrin::isRemovableBundle ("/Users/ann.app", "/Users/ann.app")) << "a home named like a bundle";
}

TEST (ShellQuoting, EverySpecialCharacterIsTakenLiterally)
{
    struct Case
    {
        std::string in, quoted, escaped;
    };
    // Escaped: for the superuser's shell, then the AppleScript literal, then the here-document.
    const Case cases[] = {
        { "/plain path", R"("/plain path")", "/plain path" },
        { R"(a"b)", R"("a\"b")", R"(a\\\\\\"b)" },
        { "a$b", R"("a\$b")", R"(a\\\\\$b)" },
        { "a`b", R"("a\`b")", R"(a\\\\\`b)" },
        { R"(a\b)", R"("a\\b")", R"(a\\\\\\\\b)" },
        { "a'b", R"("a'b")", "a'b" },
        { "a\nb", "\"a\nb\"", R"(a\\nb)" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Kavrin::quoteForShell (c.in), c.quoted) << c.in;
        EXPECT_EQ (Kavrin::escapeRemovalPath (c.in), c.escaped) << c.in;
    }
}
} // namespace
