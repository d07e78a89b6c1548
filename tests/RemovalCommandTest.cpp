#include "RemovalCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
const std::string runner = "\"/Apps/K.app/Contents/Resources/Kavrin-360 Uninstall\"";
const std::string home = "/Users/ann";
const std::string opening = runner + " <<END\ndo shell script \"";
const std::string closing = "\" with administrator privileges\nEND";
const std::string services = "/bin/launchctl unload /Library/LaunchDaemons/com.kavrin-audio.K360Host.plist;"
                             "/bin/launchctl unload /Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist;"
                             "killall Kavrin-Settings;";

StatusMap noMarks()
{
    StatusMap marks;
    for (const auto& named : Kavrin::namedLists())
        marks[*named.list] = false;
    return marks;
}

// The expected removal and receipt parts for lists in the given order: every path of these
// catalogue lists (none needs escaping) as one quoted word, then their receipts.
std::string expectedParts (const std::vector<PathList>& lists)
{
    std::string removal = "rm -Rf ", receipts;
    for (const auto& list : lists)
        for (const auto& e : list)
        {
            if (e.rfind ("com.", 0) == 0)
                receipts += "pkgutil --forget " + e + ";";
            else
                removal += "\\\"" + (e[0] == '~' ? home + e.substr (1) : e) + "\\\" ";
        }
    return removal + ";" + receipts;
}

struct CommandTest : ::testing::Test
{
    void SetUp() override { Kavrin::restoreStartupCatalogue(); }
    void TearDown() override { Kavrin::restoreStartupCatalogue(); }
};

TEST_F (CommandTest, NothingMarkedStillStartsTheRunnerWithAnEmptyRemoval)
{
    EXPECT_EQ (Kavrin::buildRemovalCommand (runner, noMarks(), home),
               opening + "rm -Rf ;" + closing);
}

TEST_F (CommandTest, OneProductGivesItsPathsAsQuotedWords)
{
    auto marks = noMarks();
    marks[kpksae] = true;
    EXPECT_EQ (Kavrin::buildRemovalCommand (runner, marks, home),
               opening + "rm -Rf \\\"/Applications/Kavrin Audio/Kavrin-Pak Encoder.app\\\" ;" + closing);

    marks[preferences] = true;
    const auto command = Kavrin::buildRemovalCommand (runner, marks, home);
    EXPECT_NE (command.find ("\\\"/Users/ann/Library/Application Support/KavrinAudio\\\" "), std::string::npos);
    EXPECT_EQ (command.find ("launchctl"), std::string::npos);
    EXPECT_EQ (command.find ("killall"), std::string::npos);
}

TEST_F (CommandTest, SharedServicesAreStoppedBeforeAnythingIsDeleted)
{
    auto marks = noMarks();
    marks[kps_klp3d] = true;
    EXPECT_EQ (Kavrin::buildRemovalCommand (runner, marks, home),
               opening + services + expectedParts ({ kps_klp3d }) + closing);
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

    const auto command = Kavrin::buildRemovalCommand (runner, marks, home);
    EXPECT_EQ (command, opening + services + expectedParts (lists) + closing);

    // A path in two lists is removed twice; receipts come once per list, after every removal.
    const std::string shared = "\\\"/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst\\\" ";
    const auto first = command.find (shared);
    EXPECT_NE (command.find (shared, first + 1), std::string::npos);
    EXPECT_GT (command.find ("pkgutil"), command.rfind ("\\\" "));
    EXPECT_NE (command.find ("\\\"/Applications/Kavrin-360 Uninstall.app\\\" "), std::string::npos);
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
