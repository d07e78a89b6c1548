// The uninstall from click to disk, inside the private view, run from a copy of the application
// bundle so that the real privileged runner and the real shell carry out the command. The test
// runs as the view's ordinary account, as the window does (see SandboxGuard.cpp); the privileged
// command crosses to root through the view's authentication prompt.

#include "Alerts.h"
#include "PathText.h"
#include "PrivateDisk.h"
#include "RemovalCommand.h"
#include "RemovalRun.h"
#include "RunLog.h"
#include "Wording.h"

#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace PrivateDisk;

struct Alert
{
    std::string title, message;
    Kavrin::AlertKind kind = Kavrin::AlertKind::warning;
};

struct Uninstall : PrivateDisk::Test
{
    void SetUp() override
    {
        PrivateDisk::Test::SetUp();
        ASSERT_NE (::getuid(), 0u) << "the window's side of the test runs as the view's account";
        ASSERT_TRUE (fs::exists (Kavrin::runnerPathFor (runningBundle()))) << "run through tests/run-bundled.sh";
        Kavrin::setAlertSink ([this] (const juce::String& title, const juce::String& message, Kavrin::AlertKind kind) {
            alerts.push_back ({ title.toStdString(), message.toStdString(), kind });
        });
        setProTools (false);
        setPrompt ("accept");
        std::ofstream ("/sandbox/log/calls.log", std::ios::trunc);
    }

    void TearDown() override
    {
        Kavrin::setAlertSink (nullptr);
        juce::ModifierKeys::currentModifiers = {};
        PrivateDisk::Test::TearDown();
    }

    static void setProTools (bool running) { writeAsRoot ("/sandbox/protools", running ? "true\n" : "false\n"); }

    std::string lastAlert() const { return alerts.empty() ? std::string() : alerts.back().message; }

    std::vector<Alert> alerts;
};

// The absolute on-disk entries of the lists that are marked.
std::vector<std::string> markedPaths (const StatusMap& marks)
{
    std::vector<std::string> paths;
    for (const auto& [list, marked] : marks)
        if (marked)
            for (const auto& e : list)
                if (! Kavrin::isReceipt (e))
                    paths.push_back (absolute (e));
    return paths;
}

bool isAtOrBelow (const std::string& path, const std::vector<std::string>& removed)
{
    for (const auto& r : removed)
        if (path == r || path.rfind (r + "/", 0) == 0)
            return true;
    return false;
}

struct EndToEndCase
{
    std::vector<const char*> ticked;
    std::string overlayText;
    bool servicesStopped;
    std::vector<std::string> kept; // folders of a marked list that stay: a shown product still needs them
};

struct UninstallEndToEnd : Uninstall, ::testing::WithParamInterface<EndToEndCase>
{};

TEST_P (UninstallEndToEnd, ExactlyTheMarkedFilesGoAndTheRestStays)
{
    const auto decoys = installEverything();
    MainContentComponent component;

    for (const auto* name : GetParam().ticked)
        click (component, toggleOf (component, name));

    const StatusMap marks = deleteStatus; // what this click of UNINSTALL removes (tester stays unmarked)
    auto removed = markedPaths (marks);
    for (const auto& k : GetParam().kept)
        removed.erase (std::remove (removed.begin(), removed.end(), k), removed.end());
    click (component, component.getUninstallButton());

    std::string notes;
    for (const auto& k : GetParam().kept)
        notes += (notes.empty() ? "Kept " : "\n\nKept ") + k + ": it still holds ";
    if (notes.empty())
    {
        EXPECT_TRUE (alerts.empty()) << lastAlert();
    }
    else
    {
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].message.rfind (notes, 0), 0u) << alerts[0].message;
        EXPECT_EQ (alerts[0].kind, Kavrin::AlertKind::note) << "a kept folder is the rule working, no warning";
    }

    for (const auto& named : Kavrin::namedLists())
    {
        for (const auto& e : *named.list)
        {
            if (! Kavrin::isReceipt (e) && absolute (e) != runningBundle())
            {
                EXPECT_EQ (exists (e), ! isAtOrBelow (absolute (e), removed)) << named.name << ": " << e;
            }
        }
    }

    for (const auto& d : decoys)
        EXPECT_EQ (exists (d), ! isAtOrBelow (d, removed)) << "decoy " << d;

    std::vector<std::string> receipts;
    for (const auto& [list, marked] : marks)
        if (marked)
            for (const auto& e : list)
                if (Kavrin::isReceipt (e))
                    receipts.push_back ("pkgutil --forget " + e);
    EXPECT_EQ (calls ("pkgutil"), receipts);

    // One authentication, asked for by the account, not by root.
    EXPECT_EQ (calls ("pkexec"), std::vector<std::string> { "pkexec uid=" + std::to_string (accountUid()) + " accept" });

    // launchd is asked about the daemon in the system domain first, then about each session.
    const auto launchctl = calls ("launchctl");
    EXPECT_EQ (! launchctl.empty(), GetParam().servicesStopped);
    if (GetParam().servicesStopped)
    {
        EXPECT_EQ (launchctl.front(), "launchctl print system/com.kavrin-audio.K360Host");
    }
    // The helper's process ends with the services; every Audio Unit registrar, last, when a
    // component (all of them are there) goes.
    const bool componentGoes = std::any_of (removed.begin(), removed.end(), [] (const auto& p) { return Kavrin::endsWith (p, ".component"); });
    std::vector<std::string> killall;
    if (GetParam().servicesStopped)
        killall.push_back ("killall Kavrin-Settings");
    if (componentGoes)
        killall.push_back ("killall -9 AudioComponentRegistrar");
    EXPECT_EQ (calls ("killall"), killall);

    EXPECT_TRUE (component.getOverlay().isVisible());
    EXPECT_EQ (component.getOverlay().getText(), juce::String (GetParam().overlayText));
    for (const auto& p : component.getProducts())
        EXPECT_FALSE (p.toggle->getToggleState()) << p.name;

    // Every ticked product is gone: a folder of its own kept only for another product's entries no
    // longer makes it count as installed, so its row is not offered again.
    component.timerCallback();
    for (const auto& p : component.getProducts())
    {
        const auto& ticked = GetParam().ticked;
        const bool wasTicked = std::find (ticked.begin(), ticked.end(), p.name) != ticked.end();
        EXPECT_FALSE (wasTicked && p.toggle->isEnabled()) << p.name;
    }
    for (const auto& k : GetParam().kept)
        EXPECT_TRUE (exists (k)) << k << " stays for the product that still needs it";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, UninstallEndToEnd, ::testing::Values (
    // Lift Pro 3D stays, and shares a processor bundle inside the suite's Processors folder.
    EndToEndCase { { "User Preferences", "Kavrin-360 Production Suite" }, "Uninstall of Kavrin-360 Production Suite, User Preferences is complete.", false,
                   { "/Library/Application Support/Kavrin Audio/Processors" } },
    EndToEndCase { { "Kavrin-360 Production Suite", "Kavrin-Lift Pro 3D" }, "Uninstall of Kavrin-360 Production Suite, Kavrin-Lift Pro 3D is complete.", true, {} },
    EndToEndCase { { "Kavrin-Qz Decoder" }, "Uninstall of Kavrin-Qz Decoder is complete.", false, {} }),
    [] (const auto& testCase) { return std::to_string (testCase.index); });
// clang-format on

// The suite and the two lifts ticked one at a time, an UNINSTALL each: an early one may keep a
// folder for a product that stays; the last takes it, with the shared lists, their files and the
// services.
struct InTurnCase
{
    const char* what;
    std::vector<const char*> products;
};

struct UninstallInTurn : Uninstall, ::testing::WithParamInterface<InTurnCase>
{};

TEST_P (UninstallInTurn, EachRowGoesOutOnceRemovedAndTheLastTakesWhatTheyShared)
{
    const auto decoys = installEverything();
    const std::string daemon = "system/com.kavrin-audio.K360Host";
    const std::string agent = "gui/" + std::to_string (accountUid()) + "/com.kavrin-audio.Kavrin-Settings";
    loadService (daemon);
    loadService (agent);
    MainContentComponent component;

    for (const auto* product : GetParam().products)
    {
        click (component, toggleOf (component, product));
        click (component, component.getUninstallButton());
        EXPECT_TRUE (component.getOverlay().isVisible()) << product << ": " << lastAlert();
        for (const auto& a : alerts)
            EXPECT_EQ (a.message.rfind ("Kept ", 0), 0u) << product << ": " << a.message;
        alerts.clear();
        component.timerCallback();
        EXPECT_FALSE (toggleOf (component, product).isEnabled()) << product << " is removed";
    }
    for (const auto* product : GetParam().products)
        EXPECT_FALSE (toggleOf (component, product).isEnabled()) << product;

    const auto launchctl = calls ("launchctl");
    for (const auto& service : { daemon, agent })
    {
        EXPECT_NE (std::find (launchctl.begin(), launchctl.end(), "launchctl bootout " + service), launchctl.end()) << service;
        EXPECT_FALSE (isLoaded (service)) << service;
    }
    for (const char* entry : { "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist",
                               "/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist",
                               "/Library/Application Support/Kavrin Audio/Kavrin-Settings.app",
                               "/Library/Application Support/Kavrin Audio/Processors" })
        EXPECT_FALSE (exists (entry)) << entry;

    // Decoys inside a folder that is an entry may go with it; every other one stays.
    std::vector<std::string> entries;
    for (const auto& named : Kavrin::namedLists())
        for (const auto& e : *named.list)
            if (! Kavrin::isReceipt (e))
                entries.push_back (absolute (e));
    for (const auto& d : decoys)
    {
        if (! isAtOrBelow (d, entries))
        {
            EXPECT_TRUE (exists (d)) << "decoy " << d;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Orders, UninstallInTurn, ::testing::Values (
    InTurnCase { "suite_then_lift_3d_then_lift_2d", { "Kavrin-360 Production Suite", "Kavrin-Lift Pro 3D", "Kavrin-Lift Pro 2D" } },
    InTurnCase { "lift_3d_then_lift_2d_then_suite", { "Kavrin-Lift Pro 3D", "Kavrin-Lift Pro 2D", "Kavrin-360 Production Suite" } }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

TEST_F (Uninstall, WhileProToolsRunsNothingIsRemovedAndTheTicksAreCleared)
{
    installEverything();
    setProTools (true);
    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Lift Pro 2D"));

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    click (component, component.getUninstallButton());

    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, "Kavrin-360 Uninstall");
    EXPECT_EQ (alerts[0].message, "Pro Tools is running.\n\nPlease quit Pro Tools before uninstalling any Kavrin-360 products.");
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst"));
    EXPECT_TRUE (calls ("pkgutil").empty());
    EXPECT_TRUE (calls ("pkexec").empty()) << "no authentication is asked for";
    EXPECT_FALSE (toggleOf (component, "Kavrin-Lift Pro 2D").getToggleState());
    EXPECT_FALSE (component.getOverlay().isVisible());
    EXPECT_FALSE (deleteStatus[tester]) << "the Option key is not read when Pro Tools runs";
}

TEST_F (Uninstall, CompletionTextNamesWhatWasTickedInCatalogueOrder)
{
    makeFolder ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    makeFile ("~/Library/Application Support/Kavrin Audio/Kavrin-Lift Pro.xml");
    MainContentComponent component;

    // The first click of the session is UNINSTALL: nothing was composed yet.
    click (component, component.getUninstallButton());
    EXPECT_TRUE (component.getOverlay().isVisible());
    EXPECT_EQ (component.getOverlay().getText(), "");

    component.timerCallback();
    click (component, toggleOf (component, "User Preferences"));
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    EXPECT_EQ (component.getOverlayMessage(), "Uninstall of Kavrin-Pak Encoder, User Preferences is complete.");

    click (component, component.getUninstallButton());
    EXPECT_EQ (component.getOverlay().getText(), "Uninstall of Kavrin-Pak Encoder, User Preferences is complete.");
    EXPECT_EQ (component.getOverlayMessage(), "Uninstall is complete.");
    EXPECT_FALSE (exists ("~/Library/Application Support/Kavrin Audio"));
}

TEST_F (Uninstall, ACancelKeepsTheChoiceAndTheNextClickAsksAgain)
{
    installEverything();
    setPrompt ("cancel");
    MainContentComponent component;

    // Nothing ticked: a cancel is still no success.
    click (component, component.getUninstallButton());
    EXPECT_EQ (lastAlert(), "The uninstall was cancelled: nothing was removed.\n\nYour choice is kept: click UNINSTALL to try again.");
    EXPECT_FALSE (component.getOverlay().isVisible());

    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));
    click (component, component.getUninstallButton());
    EXPECT_EQ (alerts.size(), 2u);
    EXPECT_NE (lastAlert().find ("cancelled: nothing was removed"), std::string::npos) << lastAlert();
    EXPECT_FALSE (component.getOverlay().isVisible());
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
    EXPECT_TRUE (toggleOf (component, "Kavrin-Lift Pro 3D").getToggleState()) << "the tick stays for the retry";

    setPrompt ("accept");
    click (component, component.getUninstallButton());
    EXPECT_EQ (alerts.size(), 2u) << lastAlert();
    EXPECT_FALSE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
    EXPECT_FALSE (exists ("~/Library/Audio/Plug-Ins/Components/KavrinliftPro.component"));
    EXPECT_TRUE (component.getOverlay().isVisible());
    EXPECT_EQ (component.getOverlay().getText(), "Uninstall of Kavrin-Lift Pro 3D is complete.");
    EXPECT_EQ (calls ("pkexec").size(), 3u);
}

TEST_F (Uninstall, APartialUninstallNamesWhatRemainsAndRetriesExactlyIt)
{
    installEverything();
    const std::string stuck = "/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst";
    const ReadOnlyMount readOnly (stuck); // not even root can remove it
    ASSERT_TRUE (readOnly.mounted);

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    click (component, component.getUninstallButton());

    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].message.rfind ("The uninstall did not complete: 1 item is still on disk:\n" + stuck
                                            + "\n\nWhat the system said:\nRemoving in /Library/Audio/Plug-Ins/VST: ",
                                        0),
               0u)
        << alerts[0].message;
    EXPECT_NE (alerts[0].message.find ("rm: cannot remove './KavrinliftPro.vst"), std::string::npos) << "rm's own first line";
    EXPECT_NE (alerts[0].message.find ("\n\nThe products they belong to stay ticked: click UNINSTALL to try again."), std::string::npos);
    EXPECT_FALSE (component.getOverlay().isVisible());
    EXPECT_TRUE (toggleOf (component, "Kavrin-Lift Pro 3D").getToggleState());
    EXPECT_FALSE (toggleOf (component, "Kavrin-Pak Encoder").getToggleState());
    EXPECT_FALSE (exists ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app"));
    EXPECT_FALSE (exists ("/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro.aaxplugin"));
    EXPECT_TRUE (exists (stuck));

    // The retry asks again for exactly what is left.
    click (component, component.getUninstallButton());
    EXPECT_EQ (alerts.size(), 2u);
    EXPECT_EQ (alerts[1].message, alerts[0].message);
    const auto pkgutil = calls ("pkgutil");
    EXPECT_EQ (std::count (pkgutil.begin(), pkgutil.end(), "pkgutil --forget com.kavrin-audio.pkg.Kavrin-Headphone"), 2);
}

// The log's lines, each parsed; one that is not JSON fails the test.
std::vector<juce::var> logLines (std::vector<std::string>* raw = nullptr)
{
    std::ifstream in (Kavrin::RunLog::path);
    std::vector<juce::var> lines;
    for (std::string line; std::getline (in, line);)
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (line.c_str()), parsed).wasOk()) << line;
        lines.push_back (parsed);
        if (raw != nullptr)
            raw->push_back (line);
    }
    return lines;
}

std::vector<std::string> strings (const juce::var& list)
{
    std::vector<std::string> all;
    if (const auto* array = list.getArray())
        for (const auto& item : *array)
            all.push_back (item.toString().toStdString());
    return all;
}

bool holds (const std::vector<std::string>& list, const std::string& item)
{
    return std::find (list.begin(), list.end(), item) != list.end();
}

// A removal from the window leaves one line in the log, as the console's remove does: its keys in
// its order, the window and the ticked products as its arguments, what went and what is left as
// root's steps said, and a line the log's schema accepts.
TEST_F (Uninstall, ARemovalFromTheWindowLeavesOneLineInTheLogAsTheConsolesDoes)
{
    installEverything();
    const std::string stuck = "/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst";
    const ReadOnlyMount readOnly (stuck);
    ASSERT_TRUE (readOnly.mounted);
    const auto before = logLines().size();

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    click (component, component.getUninstallButton());
    ASSERT_EQ (alerts.size(), 1u) << "the window says what it always said";

    std::vector<std::string> raw;
    const auto lines = logLines (&raw);
    ASSERT_EQ (lines.size(), before + 1);
    const auto& line = lines.back();
    std::vector<std::string> keys;
    if (auto* object = line.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.push_back (property.name.toString().toStdString());
    EXPECT_EQ (keys, (std::vector<std::string> { "time", "version", "arguments", "removed", "refused", "kept", "left", "exitCode" }));
    EXPECT_EQ (strings (line["arguments"]), (std::vector<std::string> { "window", "klp3d", "kpksae" }));
    EXPECT_EQ (line["version"].toString(), JUCE_APPLICATION_VERSION_STRING);
    EXPECT_TRUE (holds (strings (line["removed"]), "/Applications/Kavrin Audio/Kavrin-Pak Encoder.app")) << raw.back();
    EXPECT_EQ (strings (line["left"]), std::vector<std::string> { stuck }) << raw.back();
    EXPECT_FALSE (holds (strings (line["removed"]), stuck));
    EXPECT_EQ ((int) line["exitCode"], 2);

    const std::string file = "/tmp/.window-log-line.json";
    std::ofstream (file, std::ios::trunc) << raw.back() << "\n";
    const char* project = std::getenv ("KAVRIN_PROJECT_ROOT");
    const auto root = std::string (project != nullptr ? project : ".");
    const auto validation = MainContentComponent::exec ("python3 " + Kavrin::quoteForShell (root + "/tests/validate-json.py") + " "
                                                        + Kavrin::quoteForShell (root + "/docs/kavrin-uninstall-log.schema.json") + " "
                                                        + file + " 2>&1; echo \"exit $?\"");
    fs::remove (file);
    EXPECT_EQ (validation, "exit 0\n") << raw.back();
}

// Names a reader would act on (invalid UTF-8, C1 controls, bidirectional controls, line and
// paragraph separators, zero-width characters) reach the window's alert and its log line escaped:
// here in the home, whose entry the account's own removal fails to take.
TEST_F (Uninstall, NamesAReaderWouldActOnReachTheAlertAndTheLogEscaped)
{
    const std::string odd = "/tmp/odd \xff \xc2\x85 \u202e \u2028 \u2029 \u200b \xc3\xa9";
    fs::create_directories (odd);
    const ScopedHome home;
    home.set (odd);
    ASSERT_EQ (Kavrin::homeDirectory(), odd);
    install ({ &preferences });
    setToolMode ("sudo", "fail");

    MainContentComponent component;
    click (component, toggleOf (component, "User Preferences"));
    click (component, component.getUninstallButton());

    ASSERT_EQ (alerts.size(), 1u);
    std::vector<std::string> raw;
    logLines (&raw);
    ASSERT_FALSE (raw.empty());
    for (const auto& [what, text] : { std::pair<std::string, std::string> { "the alert", lastAlert() }, { "the log", raw.back() } })
    {
        for (const char* character : { "\xff", "\xc2\x85", "\u202e", "\u2028", "\u2029", "\u200b" })
            EXPECT_EQ (text.find (character), std::string::npos) << what << ": " << Kavrin::escapeControlCharacters (text);
        EXPECT_NE (text.find ("\\u202e"), std::string::npos) << what << ": " << text;
        EXPECT_NE (text.find ("/tmp/odd "), std::string::npos) << what << ": the name is there";
    }
    EXPECT_TRUE (Kavrin::isPrintableAscii (raw.back())) << raw.back();
}

TEST_F (Uninstall, NoFreeDescriptorGivesAnAlertAndTheProgramGoesOn)
{
    installEverything();
    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));

    // Every new descriptor from the lowest free one on is refused, so no pipe can be opened.
    rlimit saved {};
    ::getrlimit (RLIMIT_NOFILE, &saved);
    const int lowestFree = ::dup (0);
    ::close (lowestFree);
    rlimit exhausted { (rlim_t) lowestFree, saved.rlim_max };
    ::setrlimit (RLIMIT_NOFILE, &exhausted);
    click (component, component.getUninstallButton());
    ::setrlimit (RLIMIT_NOFILE, &saved);

    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].message.rfind ("The uninstall could not be started: popen() failed!", 0), 0u) << alerts[0].message;
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
    EXPECT_TRUE (toggleOf (component, "Kavrin-Lift Pro 3D").getToggleState()) << "ticks stay for another try";
    EXPECT_FALSE (component.getOverlay().isVisible());

    // And it still works afterwards.
    click (component, component.getUninstallButton());
    EXPECT_FALSE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
    EXPECT_TRUE (component.getOverlay().isVisible());
}

void removeOddlyNamed (const std::string& odd)
{
    const auto oddHome = "/home/kavrin/" + odd;
    const auto oddBundle = "/Applications/" + odd + ".app";

    {
        AsRoot admin;
        fs::create_directories (oddBundle + "/Contents/Resources");
        fs::copy_file (Kavrin::runnerPathFor (runningBundle()), Kavrin::runnerPathFor (oddBundle));
        fs::create_directories (oddHome);
    }

    const ScopedHome home;
    home.set (oddHome);
    ASSERT_EQ (Kavrin::homeDirectory(), oddHome);

    std::vector<std::string> decoys;
    {
        AsRoot admin;
        decoys = Kavrin::Simulation::layOut (preferences, true);
    }
    ASSERT_TRUE (exists ("~/Library/Application Support/KavrinAudio"));
    ASSERT_EQ (absolute ("~/x"), oddHome + "/x");

    // The odd bundle itself is removed the way the Option key removes the running bundle.
    StatusMap marks;
    marks[preferences] = true;
    marks[Kavrin::catalogueList (Kavrin::ListId::tester).entries] = true;
    const Kavrin::RemovalContext context { { { oddHome, ::getuid() } }, oddBundle };
    const auto& rules = Kavrin::buildRules();
    const auto plan = Kavrin::planRemoval (marks, context, Kavrin::lookAtDisk ({ oddHome }, oddBundle, rules), rules);
    ASSERT_TRUE (plan.bundleLeftOut.empty());
    const auto answer = MainContentComponent::exec (Kavrin::buildRemovalCommand (
        Kavrin::quoteForShell (Kavrin::runnerPathFor (oddBundle)), Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript)));
    EXPECT_EQ (Kavrin::readRunnerAnswer (answer).kind, Kavrin::RunnerAnswer::Kind::done) << answer;

    for (const auto& e : preferences)
        EXPECT_FALSE (exists (e)) << e;
    for (const auto& d : decoys)
    {
        // The suite's support folder was there only for the preferences file: it goes with it.
        const bool insideRemovedFolder = d.rfind (oddHome + "/Library/Application Support/Kavrin Audio/", 0) == 0
                                         || d.rfind ("/Library/Application Support/Kavrin Audio/", 0) == 0;
        EXPECT_EQ (fs::exists (d), ! insideRemovedFolder) << d;
    }
    EXPECT_FALSE (fs::exists (oddBundle));
    EXPECT_TRUE (fs::exists (oddHome + "/Library/Application Support"));
    EXPECT_TRUE (fs::exists ("/home/kavrin")) << "nothing outside the named paths went";
}

TEST_F (Uninstall, OddCharactersInTheHomeAndBundlePathsReachRmLiterally)
{
    // The shell's specials, and names that are not ASCII (which reach root's shell as escapes).
    for (const std::string odd : { R"(odd $HOME `id` "q" \n 'x' *)", "Outils \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac jos\xc3\xa9" })
    {
        SCOPED_TRACE (odd);
        removeOddlyNamed (odd);
    }
}

// `do shell script` hands root's shell the window's environment, and bash (the Mac's /bin/sh; the
// ctest entry uninstall_bash makes it the view's) runs functions exported in it. Root's text starts
// from an empty environment: nothing planted runs as root, and the uninstall still does its work.
TEST_F (Uninstall, FunctionsPlantedInTheEnvironmentNeverRunAsRoot)
{
    installEverything();
    const std::string marker = "/tmp/planted-ran-as-root";
    const std::string body = "() { [ \"$(/usr/bin/id -u)\" = 0 ] && : > " + marker + "; builtin ";
    struct Planted
    {
        Planted (const std::string& b)
        {
            for (const char* name : { "printf", "cd", "echo" })
                ::setenv (("BASH_FUNC_" + std::string (name) + "%%").c_str(), (b + name + " \"$@\"; }").c_str(), 1);
            ::setenv ("BASH_ENV", "/tmp/planted-env", 1);
        }
        ~Planted()
        {
            for (const char* name : { "printf", "cd", "echo" })
                ::unsetenv (("BASH_FUNC_" + std::string (name) + "%%").c_str());
            ::unsetenv ("BASH_ENV");
        }
    };
    std::ofstream ("/tmp/planted-env") << "[ \"$(/usr/bin/id -u)\" = 0 ] && : > " << marker << "\n";

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    {
        const Planted planted (body);
        click (component, component.getUninstallButton());
    }

    EXPECT_FALSE (fs::exists (marker)) << "a planted function or start-up file ran as root";
    EXPECT_FALSE (exists ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app"));
    EXPECT_TRUE (component.getOverlay().isVisible()) << lastAlert();
}

// Root's outer shell starts in the environment the runner hands on (osascript's on a Mac), before
// root's text can empty it, and bash imports SHELLOPTS from it (bash 3.2, the Mac's /bin/sh, PS4 too;
// here, as root, bash 5.2 leaves PS4 out, and BASH_ENV and ENV do nothing to a shell named sh that
// is not interactive). The runner hands on only what osascript needs; the view's root executor
// records the names of the variables root's command gets.
TEST_F (Uninstall, NothingElsePlantedInTheEnvironmentReachesRoot)
{
    installEverything();
    const std::string marker = "/tmp/planted-ran-as-root";
    const std::string asRoot = "[ \"$(/usr/bin/id -u)\" = 0 ] && : > " + marker;
    const std::string startUp = "/tmp/planted-start-up";
    std::ofstream (startUp) << asRoot << "\n";
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> planted {
        { "SHELLOPTS",                  "xtrace" },
        { "PS4",                        "$(" + asRoot + ")+ " },
        { "BASH_ENV",                   startUp },
        { "ENV",                        startUp },
        { "BASH_FUNC_kavrin_planted%%", "() { " + asRoot + "; }" },
        { "KAVRIN_PLANTED",             "the window's own" },
    };
    const std::set<std::string> osascriptNeeds { "PATH", "HOME", "USER", "LOGNAME", "TMPDIR", "LANG", "LC_ALL", "LC_CTYPE",
                                                 "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME",
                                                 "__CF_USER_TEXT_ENCODING" };
    // clang-format on
    struct Planted
    {
        explicit Planted (const std::vector<std::pair<std::string, std::string>>& v) : variables (v)
        {
            for (const auto& [name, value] : variables)
                ::setenv (name.c_str(), value.c_str(), 1);
        }
        ~Planted()
        {
            for (const auto& [name, value] : variables)
                ::unsetenv (name.c_str());
        }
        const std::vector<std::pair<std::string, std::string>>& variables;
    };
    const std::string record = "/sandbox/log/root-environment";
    {
        AsRoot admin;
        fs::remove (record);
    }

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    std::string failing;
    {
        const Planted plantedNow (planted);
        click (component, component.getUninstallButton());
        // Had SHELLOPTS come through, root's outer shell would trace itself into the error output
        // that a failing command hands back.
        failing = MainContentComponent::exec (Kavrin::quoteForShell (Kavrin::runnerPathFor (runningBundle()))
                                              + " 2>&1 <<END\ndo shell script \"exit 3\" with administrator privileges\nEND");
    }

    std::set<std::string> names;
    std::string others;
    std::ifstream recorded (record);
    for (std::string name; std::getline (recorded, name, '\0');)
        if (names.insert (name).second && osascriptNeeds.count (name) == 0)
            others += " " + name;
    EXPECT_EQ (names.count ("HOME"), 1u) << "the window's home reaches root, and the executor kept its record";
    EXPECT_EQ (others, "") << "reached root's shell";
    EXPECT_EQ (failing, "execution error: The command exited with a non-zero status. (3)\n") << "root's outer shell traced itself";
    EXPECT_FALSE (fs::exists (marker)) << "a planted prompt or start-up file ran as root";
    EXPECT_FALSE (exists ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app"));
    EXPECT_TRUE (component.getOverlay().isVisible()) << lastAlert();
}

TEST_F (Uninstall, ALinkPlantedInTheHomeLeadsNowhereElse)
{
    // Another account's folder, which this account may read but not change.
    const std::string theirs = "/tmp/other-account/Application Support";
    {
        AsRoot admin;
        fs::create_directories (theirs + "/Kavrin Audio");
        std::ofstream (theirs + "/Kavrin Audio/Their Settings.xml") << "theirs\n";
        for (const auto& p : { std::string ("/tmp/other-account"), theirs, theirs + "/Kavrin Audio", theirs + "/Kavrin Audio/Their Settings.xml" })
            ASSERT_EQ (::lchown (p.c_str(), 4243, 4243), 0);
    }
    fs::create_directories (absolute ("~/Library"));
    fs::create_directory_symlink (theirs, absolute ("~/Library/Application Support"));

    MainContentComponent component;
    click (component, toggleOf (component, "User Preferences"));
    click (component, component.getUninstallButton());

    EXPECT_TRUE (fs::exists (theirs + "/Kavrin Audio/Their Settings.xml"));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_NE (alerts[0].message.find ("1 item is still on disk:\n/home/kavrin/Library/Application Support/Kavrin Audio"), std::string::npos)
        << alerts[0].message;
    EXPECT_FALSE (component.getOverlay().isVisible());
    EXPECT_TRUE (toggleOf (component, "User Preferences").getToggleState());
}

TEST_F (Uninstall, WhatTheAccountCannotSeeIsNeverCountedAsGone)
{
    {
        AsRoot admin;
        fs::create_directories ("/tmp/other-account/private");
        std::ofstream ("/tmp/other-account/private/Kavrin-Settings.xml") << "theirs\n";
        std::ofstream ("/tmp/a-file") << "x\n";
        ASSERT_EQ (::chown ("/tmp/other-account/private", 4243, 4243), 0);
        fs::permissions ("/tmp/other-account/private", fs::perms::owner_all);
    }

    fs::create_directory ("/tmp/real");
    std::ofstream ("/tmp/real/x") << "x\n";
    fs::create_directory_symlink ("/tmp/real", "/tmp/linked");
    fs::create_symlink ("/tmp/nowhere-at-all", "/tmp/dangling");
    fs::create_directory_symlink ("/tmp/nowhere-at-all", "/tmp/dangling-folder");

    using Kind = Kavrin::RemovalStep::Kind;
    Kavrin::RemovalPlan plan;
    plan.steps = { { Kind::removeInFolder, "/tmp/other-account/private", { "/tmp/other-account/private/Kavrin-Settings.xml", "/tmp/other-account/private/gone.xml" }, 0 },
                   { Kind::removeInFolder, "/tmp/nothing", { "/tmp/nothing/here" }, 0 },
                   { Kind::removeInFolder, "/tmp/a-file", { "/tmp/a-file/below-a-file" }, 0 },
                   { Kind::removeInFolder, "/tmp/linked", { "/tmp/linked/x" }, 0 },
                   { Kind::removeInFolder, "/tmp/dangling-folder/sub", { "/tmp/dangling-folder/sub/y" }, 0 },
                   { Kind::removeInFolder, "/tmp", { "/tmp/a-file", "/tmp/dangling" }, 0 } };
    const auto check = Kavrin::checkAfterRemoval (plan);

    EXPECT_EQ (check.remaining, (std::vector<std::string> { "/tmp/a-file", "/tmp/dangling" })) << "a link that is still there is not gone";
    EXPECT_EQ (check.unchecked, (std::vector<std::string> { "/tmp/other-account/private/Kavrin-Settings.xml",
                                                            "/tmp/other-account/private/gone.xml" }));
    EXPECT_EQ (check.refused, (std::vector<std::string> { "/tmp/linked/x", "/tmp/dangling-folder/sub/y" }))
        << "followed through the link, one would look present, the other gone";
}

TEST_F (Uninstall, HomeComesFromHOMEOnlyWhenItIsTheAccountsOwnFolder)
{
    {
        AsRoot admin;
        fs::create_directories ("/tmp/root-owned");
        std::ofstream ("/tmp/not-a-folder") << "x\n";
    }
    fs::create_directories ("/tmp/mine");
    fs::create_directory_symlink ("/home/kavrin", "/tmp/link-to-home");

    struct Case
    {
        const char* what;
        const char* home;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        { "the account's home",                 "/home/kavrin",       "/home/kavrin" },
        { "another folder of the account's",    "/tmp/mine",          "/tmp/mine" },
        { "a trailing slash: not canonical",    "/home/kavrin/",      "/home/kavrin" },
        { "a link to the home: not canonical",  "/tmp/link-to-home",  "/home/kavrin" },
        { "a folder of root's",                 "/tmp/root-owned",    "/home/kavrin" },
        { "a file",                             "/tmp/not-a-folder",  "/home/kavrin" },
        { "missing",                            "/tmp/nowhere",       "/home/kavrin" },
        { "the root",                           "/",                  "/home/kavrin" },
        { "empty",                              "",                   "/home/kavrin" },
    };
    // clang-format on
    const ScopedHome home;
    for (const auto& c : cases)
    {
        home.set (c.home);
        EXPECT_EQ (Kavrin::homeDirectory(), c.expected) << c.what;
    }
    ::unsetenv ("HOME");
    EXPECT_EQ (Kavrin::homeDirectory(), "/home/kavrin") << "no HOME at all";
}

struct HomeCase
{
    const char* what;
    const char* home;
};

struct WithoutAUsableHome : Uninstall, ::testing::WithParamInterface<HomeCase>
{};

TEST_P (WithoutAUsableHome, HomeEntriesTakeNoPart)
{
    // The suite is installed system-wide; the preferences only in the account's home, which now
    // belongs to root, so that the account database offers no usable home either.
    installEverything ({ &preferences });
    PathList inTheHome;
    std::copy_if (preferences.begin(), preferences.end(), std::back_inserter (inTheHome), Kavrin::isHomeEntry);
    {
        AsRoot admin;
        Kavrin::Simulation::layOut (inTheHome, false);
    }
    makeFolder ("/Library/Application Support/KavrinAudio"); // what "~/…" would become with HOME=/
    {
        AsRoot admin;
        ASSERT_EQ (::chown ("/home/kavrin", 0, 0), 0);
    }
    struct GiveBack
    {
        ~GiveBack()
        {
            AsRoot admin;
            ::chown ("/home/kavrin", accountUid(), (gid_t) accountUid());
        }
    } giveBack;

    const ScopedHome home;
    home.set (GetParam().home);
    ASSERT_EQ (Kavrin::homeDirectory(), "");

    MainContentComponent component;
    EXPECT_FALSE (toggleOf (component, "User Preferences").isEnabled());

    click (component, component.getAllToggle());
    click (component, component.getUninstallButton());

    for (const auto& e : preferences)
    {
        if (Kavrin::isHomeEntry (e))
        {
            EXPECT_TRUE (fs::exists ("/home/kavrin" + e.substr (1))) << e;
        }
    }
    EXPECT_TRUE (fs::exists ("/Library/Application Support/KavrinAudio"));
    EXPECT_FALSE (fs::exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst")) << "the rest went as usual";

    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_NE (alerts[0].message.find ("Your home folder could not be found safely"), std::string::npos) << alerts[0].message;
    EXPECT_TRUE (component.getOverlay().isVisible());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, WithoutAUsableHome, ::testing::Values (
    HomeCase { "empty", "" },
    HomeCase { "the_root", "/" },
    HomeCase { "relative", "home/kavrin" },
    HomeCase { "not_its_own_canonical_path", "/home/kavrin/../kavrin" }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

// The support folder moved elsewhere behind a link in its place. Root's link (an administrator's)
// is followed: the suite's entries below it go from their real place and the link, itself an
// entry, goes as a link; the account's own file there stays. The same link made by an account is
// not: what is below it is refused and named.
TEST_F (Uninstall, ASupportFolderMovedBehindALinkLosesTheLinkAndWhatIsBelowItGoesOnlyBehindAnAdministratorsLink)
{
    for (const bool administrators : { true, false })
    {
        clear();
        alerts.clear();
        {
            AsRoot admin;
            fs::create_directories ("/Library/Moved/Kavrin Audio");
            std::ofstream ("/Library/Moved/Kavrin Audio/Notes of my own.txt") << "mine\n";
            fs::create_directories ("/Library/Application Support");
            fs::create_directory_symlink ("/Library/Moved/Kavrin Audio", "/Library/Application Support/Kavrin Audio");
            if (! administrators)
            {
                ASSERT_EQ (::lchown ("/Library/Application Support/Kavrin Audio", accountUid(), accountUid()), 0);
            }
        }
        installEverything();

        MainContentComponent component;
        click (component, component.getAllToggle());
        click (component, component.getUninstallButton());

        EXPECT_FALSE (fs::exists (fs::symlink_status ("/Library/Application Support/Kavrin Audio"))) << administrators;
        EXPECT_TRUE (fs::exists ("/Library/Moved/Kavrin Audio/Notes of my own.txt")) << administrators;
        EXPECT_NE (fs::exists ("/Library/Moved/Kavrin Audio/K360Host"), administrators) << "root acts through an administrator's link only";
        EXPECT_EQ (component.getOverlay().isVisible(), administrators) << "the completion overlay" << lastAlert();
        if (administrators)
        {
            EXPECT_TRUE (alerts.empty()) << lastAlert();
        }
        else
        {
            ASSERT_EQ (alerts.size(), 1u);
            EXPECT_NE (alerts[0].message.find (" refused (a folder above it is a link):\n/Library/Application Support/Kavrin Audio/"), std::string::npos)
                << alerts[0].message;
        }

        // With the link gone its entries are gone from where the catalogue names them: nothing is
        // re-ticked, so nothing blocks the next uninstall.
        for (const auto& p : component.getProducts())
            EXPECT_FALSE (p.toggle->getToggleState()) << p.name;
    }
}

TEST_F (Uninstall, ALinkAboveAnEntryNeverLeadsRootIntoAnotherAccountsFolder)
{
    // Another account keeps its own copy of a plug-in in its home.
    const std::string theirs = std::string (otherHome) + "/Library/Audio/Plug-Ins/VST";
    {
        AsRoot admin;
        Kavrin::Simulation::layOut (kps, false);
        fs::create_directories (theirs + "/Kavrin-Panner.vst");
        std::ofstream (theirs + "/Kavrin-Panner.vst/theirs") << "theirs\n";
        ASSERT_TRUE (giveTo (otherHome, otherUid, otherUid));

        // The installer left the plug-in folder open to everyone, so any account can swap the VST
        // folder for a link into that home.
        fs::permissions ("/Library/Audio/Plug-Ins", fs::perms::all);
        fs::rename ("/Library/Audio/Plug-Ins/VST", "/Library/Audio/Plug-Ins/VST moved");
        fs::create_directory_symlink (theirs, "/Library/Audio/Plug-Ins/VST");
    }

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-360 Production Suite"));
    click (component, component.getUninstallButton());

    EXPECT_TRUE (fs::exists (theirs + "/Kavrin-Panner.vst/theirs"));
    EXPECT_FALSE (exists ("/Library/Application Support/Avid/Audio/Plug-Ins/Kavrin-Panner.aaxplugin")) << "the rest went as usual";
    // The open folder above lets any account put another folder of root's in Components' place too.
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/Components/Kavrin-Panner.component"));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_NE (alerts[0].message.find (" items were refused (its folder can be replaced by other accounts):\n/Library/Audio/Plug-Ins/Components/"),
               std::string::npos)
        << alerts[0].message;
    EXPECT_NE (alerts[0].message.find (" items were refused (a folder above it is a link):\n/Library/Audio/Plug-Ins/VST/Kavrin-Panner.vst\n"),
               std::string::npos)
        << alerts[0].message;
    // The link is named once, with where it leads, before what to do.
    const auto named = alerts[0].message.find ("\n/Library/Audio/Plug-Ins/VST leads to " + theirs + ".\nFind out who made the link");
    EXPECT_NE (named, std::string::npos) << alerts[0].message;
    EXPECT_EQ (alerts[0].message.find ("\n/Library/Audio/Plug-Ins/VST leads to "), named) << alerts[0].message;
    EXPECT_FALSE (component.getOverlay().isVisible());
    EXPECT_TRUE (toggleOf (component, "Kavrin-360 Production Suite").getToggleState()) << "kept ticked for the retry";
}

TEST_F (Uninstall, AFolderWhoseTrueNameEndsInALineFeedIsNoWayAround)
{
    // Command substitution drops trailing line feeds: "VST" leading to "VST\n" must not pass.
    {
        AsRoot admin;
        fs::create_directories ("/tmp/plug-ins/VST\n");
        std::ofstream ("/tmp/plug-ins/VST\n/Kavrin-Panner.vst") << "someone else's\n";
        fs::create_directory_symlink ("VST\n", "/tmp/plug-ins/VST");
    }
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::buildRules();
    plan.steps = { { Kavrin::RemovalStep::Kind::removeInFolder, "/tmp/plug-ins/VST", { "/tmp/plug-ins/VST/Kavrin-Panner.vst" }, 0 } };

    const auto output = MainContentComponent::exec (
        Kavrin::buildRemovalCommand (Kavrin::quoteForShell (Kavrin::runnerPathFor (runningBundle())),
                                     Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript)));
    const auto results = Kavrin::readStepResults (output, 1);

    EXPECT_EQ (results[0].status, Kavrin::StepResult::Status::refused) << output;
    EXPECT_TRUE (fs::exists ("/tmp/plug-ins/VST\n/Kavrin-Panner.vst"));
    EXPECT_EQ (Kavrin::readRemoval (plan, output).check.refused,
               std::vector<std::string> { "/tmp/plug-ins/VST/Kavrin-Panner.vst" });
}

TEST_F (Uninstall, AFolderStaysWhileAShownInstalledProductStillNeedsWhatIsInIt)
{
    // The suite's three products: the support folder, their shared list, still holds the
    // preferences file, so it is kept, said once, and from then on is there for the preferences.
    installEverything ({ &kpksae, &kqzsae, &kqzsad, &ka_all, &templates_and_presets });
    const std::string settings = "/Library/Application Support/Kavrin Audio/Kavrin-Settings.xml";
    ASSERT_TRUE (exists (settings));
    MainContentComponent component;
    for (const char* product : { "Kavrin-360 Production Suite", "Kavrin-Lift Pro 2D", "Kavrin-Lift Pro 3D" })
        click (component, toggleOf (component, product));
    click (component, component.getUninstallButton());
    EXPECT_TRUE (exists (settings));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].message, "Kept /Library/Application Support/Kavrin Audio: it still holds " + settings + " (User Preferences).");
    EXPECT_EQ (alerts[0].kind, Kavrin::AlertKind::note) << "shown with the information icon";
    EXPECT_TRUE (component.getOverlay().isVisible()) << "a kept folder is no failure";
    EXPECT_TRUE (toggleOf (component, "User Preferences").isEnabled());

    // Another click keeps it without a word: the folder no longer counts as the suite's.
    component.timerCallback();
    click (component, component.getUninstallButton());
    EXPECT_EQ (alerts.size(), 1u) << lastAlert();
    EXPECT_TRUE (exists (settings));

    // Once the preferences go, the folder goes with them, whole.
    component.timerCallback();
    click (component, toggleOf (component, "User Preferences"));
    click (component, component.getUninstallButton());
    EXPECT_EQ (alerts.size(), 1u) << lastAlert();
    EXPECT_FALSE (exists ("/Library/Application Support/Kavrin Audio"));
}

TEST_F (Uninstall, EveryStepsOwnResultReachesTheUser)
{
    installEverything();
    setToolMode ("launchctl", "missing"); // not loaded: nothing to do, and nothing to say
    setToolMode ("killall", "missing");
    setToolMode ("pkgutil", "fail");
    setToolMode ("sudo", "fail");

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-360 Production Suite"));
    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));
    click (component, component.getUninstallButton());

    ASSERT_EQ (alerts.size(), 1u);
    const auto& told = alerts[0].message;
    EXPECT_NE (told.find ("still on disk:\n/home/kavrin/Library/Audio/Plug-Ins/VST/"), std::string::npos) << told;
    EXPECT_NE (told.find ("What the system said:\nRemoving with the rights of user #4242: sudo: unknown user #4242\n"
                          "Forgetting the receipt com.kavrin-audio.pkg."),
               std::string::npos)
        << told;
    EXPECT_NE (told.find (": Error: the receipt database cannot be written"), std::string::npos) << told;
    EXPECT_EQ (told.find ("second line"), std::string::npos) << "only the first error line";
    EXPECT_EQ (told.find ("service"), std::string::npos) << "a service that is not loaded is no failure: " << told;
    EXPECT_EQ (told.find ("process"), std::string::npos) << told;
    EXPECT_FALSE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
}

TEST_F (Uninstall, WhenTheSystemProtectsAnApplicationTheUserIsToldWhereToAllowIt)
{
    install ({ &kpksae });
    const std::string app = "/Applications/Kavrin Audio/Kavrin-Pak Encoder.app";
    const Immutable protectedApp (app);
    if (! protectedApp.set)
        GTEST_SKIP() << "this file system has no immutable flag (chattr +i), so no removal can be refused here";

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    click (component, component.getUninstallButton());

    EXPECT_TRUE (exists (app));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_NE (alerts[0].message.find ("Operation not permitted"), std::string::npos) << alerts[0].message;
    EXPECT_NE (alerts[0].message.find (Kavrin::appManagementHint), std::string::npos) << alerts[0].message;
}

TEST_F (Uninstall, TheOptionClickBundleIsRemovedByWhoeverOwnsItsFolderOrRefused)
{
    struct Case
    {
        const char* what;
        std::string folder;
        uid_t owner;
        gid_t group;
        fs::perms mode;
        bool linked; // the folder is reached through a link
        bool removed;
        std::string told;
    };
    // clang-format off
    const Case cases[] = {
        { "in a folder of root's",                "/Applications/Tools",  0,            0,        fs::perms (0755), false, true,  "" },
        { "in a folder the administrators share", "/Applications/Admins", 0,            0,        fs::perms (0775), false, true,  "" },
        { "in a folder of the account's own",     "/tmp/mine",            accountUid(), accountUid(), fs::perms (0755), false, true, "" },
        { "in a folder of another account's",     "/tmp/theirs",          otherUid,     otherUid, fs::perms (0755), false, true,  "" },
        { "in a folder of root's open to others", "/Applications/Shared", 0,            0,        fs::perms (0777), false, false, "other accounts can change the folder that holds" },
        { "in a folder of root's open to a group", "/Applications/Group", 0,            otherUid, fs::perms (0775), false, false, "other accounts can change the folder that holds" },
        { "behind a link",                        "/Applications/Linked", 0,            0,        fs::perms (0755), true,  false, "refused (a folder above it is a link):\n/Applications/Linked/Odd.app" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        const auto real = c.linked ? c.folder + " target" : c.folder;
        const auto bundle = c.folder + "/Odd.app";
        {
            AsRoot admin;
            fs::create_directories (real + "/Odd.app/Contents/Resources");
            fs::copy_file (Kavrin::runnerPathFor (runningBundle()), Kavrin::runnerPathFor (real + "/Odd.app"));
            ASSERT_TRUE (giveTo (real, c.owner, c.group));
            fs::permissions (real, c.mode);
            if (c.linked)
                fs::create_directory_symlink (real, c.folder);
        }

        StatusMap marks;
        marks[Kavrin::catalogueList (Kavrin::ListId::tester).entries] = true;
        const auto& rules = Kavrin::buildRules();
        const Kavrin::RemovalContext context { { { Kavrin::homeDirectory(), ::getuid() } }, bundle + "/" };
        const auto plan = Kavrin::planRemoval (marks, context, Kavrin::lookAtDisk ({ Kavrin::homeDirectory() }, bundle + "/", rules), rules);
        const auto output = MainContentComponent::exec (Kavrin::buildRemovalCommand (
            Kavrin::quoteForShell (Kavrin::runnerPathFor (runningBundle())), Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript)));
        const auto outcome = Kavrin::windowVerdict (Kavrin::readRemoval (plan, output), plan, false, {});

        EXPECT_EQ (fs::exists (real + "/Odd.app"), ! c.removed) << c.what << "\n"
                                                                << output;
        EXPECT_TRUE (fs::exists (real)) << c.what << ": exactly the bundle";
        if (c.told.empty())
            EXPECT_TRUE (outcome.warning.empty()) << c.what << ": " << outcome.warning;
        else
            EXPECT_NE (outcome.warning.find (c.told), std::string::npos) << c.what << ": " << outcome.warning;
    }
    Kavrin::restoreStartupCatalogue();
}

// In a plug-in folder open to all without the sticky bit, another vendor's bundle given the suite's
// name before the click is not the suite's: its Info.plist says so. The window keeps it whole and
// says why, and what to do; the suite's own bundles elsewhere still go.
TEST_F (Uninstall, AnotherVendorsBundleUnderTheSuitesNameIsKeptAndNamed)
{
    installEverything();
    const std::string vst = "/Library/Audio/Plug-Ins/VST", suite = vst + "/KavrinliftPro2D.vst", other = vst + "/Other Reverb.vst";
    {
        AsRoot admin;
        fs::create_directories (other + "/Contents");
        std::ofstream (other + "/Contents/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                                          "<key>CFBundleIdentifier</key><string>com.other.Reverb</string></dict></plist>\n";
        std::ofstream (other + "/keep-me") << "theirs\n";
        fs::permissions (vst, fs::perms (0777));
        // What another account can do there: two renames.
        fs::rename (suite, vst + "/.aside");
        fs::rename (other, suite);
    }

    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Lift Pro 2D"));
    click (component, component.getUninstallButton());

    EXPECT_TRUE (fs::exists (suite + "/keep-me")) << "the other vendor's bundle is whole";
    EXPECT_FALSE (exists ("/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro2D.aaxplugin")) << "the suite's own still go";
    ASSERT_FALSE (alerts.empty());
    EXPECT_NE (lastAlert().find (suite), std::string::npos) << lastAlert();
    EXPECT_NE (lastAlert().find (Kavrin::unprovenReason (Kavrin::Unproven::otherIdentifier)), std::string::npos) << lastAlert();
}

// After an Option-click took the running bundle, its runner went with it: a further UNINSTALL says
// so and offers no retry that cannot work. From an executable outside any bundle
// (uninstall_option_odd_place) nothing of the uninstaller goes, and the next UNINSTALL works.
TEST_F (Uninstall, AfterAnOptionClickNothingMoreIsOfferedFromThisWindow)
{
    installEverything();
    const auto bundle = runningBundle();
    const bool isABundle = bundle.size() > 4 && bundle.substr (bundle.size() - 4) == ".app";

    // The bundle back as run-bundled.sh laid it, for the tests after this one.
    struct PutBack
    {
        ~PutBack()
        {
            if (fs::exists (bundle))
                return;
            AsRoot admin;
            const auto runner = Kavrin::runnerPathFor (bundle);
            fs::create_directories (fs::path (runner).parent_path());
            fs::copy_file (std::getenv ("KAVRIN_RUNNER_SOURCE"), runner);
            fs::create_directories (fs::path (executable).parent_path());
            fs::copy_file ("/proc/self/exe", executable);
        }
        std::string bundle, executable;
    } putBack { bundle, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString() };

    MainContentComponent component;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    click (component, component.getUninstallButton());
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (fs::exists (bundle), ! isABundle);
    alerts.clear();

    component.timerCallback();
    click (component, toggleOf (component, "Kavrin-Lift Pro 2D"));
    click (component, component.getUninstallButton());

    if (isABundle)
    {
        EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst"));
        ASSERT_EQ (alerts.size(), 1u);
        const auto& told = alerts[0].message;
        EXPECT_EQ (told, Kavrin::uninstallerGoneMessage);
        EXPECT_EQ (told.rfind ("The uninstaller has removed itself", 0), 0u) << told;
        EXPECT_NE (told.find ("nothing more can be removed from this window"), std::string::npos) << told;
        EXPECT_EQ (told.find ("UNINSTALL to try again"), std::string::npos) << "no retry that cannot work: " << told;
    }
    else
    {
        EXPECT_TRUE (alerts.empty()) << lastAlert();
        EXPECT_FALSE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst"));
    }
}

// Removes the running bundle, or tries to: run on its own (the ctest entries uninstall_option*),
// from a bundle in a folder named with a "~", or from an executable in /Applications/Contents/MacOS.
TEST_F (Uninstall, OptionClickRemovesTheTesterEntriesToo)
{
    installEverything();
    makeFolder ("/Applications/Other Vendor.app");
    const auto bundle = runningBundle();
    ASSERT_TRUE (fs::exists (bundle));
    const bool isABundle = bundle.size() > 4 && bundle.substr (bundle.size() - 4) == ".app";
    MainContentComponent component;

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    click (component, component.getUninstallButton());

    EXPECT_TRUE (deleteStatus[tester]);
    EXPECT_FALSE (exists ("/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist"));
    EXPECT_TRUE (exists ("/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm copy.plist"));
    EXPECT_TRUE (fs::exists ("/Applications/Other Vendor.app"));
    EXPECT_TRUE (component.getOverlay().isVisible());

    // The password dialog says who asks and why, not only the tool that asks.
    std::ifstream prompts ("/sandbox/log/prompts");
    std::string prompt, line;
    while (std::getline (prompts, line))
        prompt = line;
    EXPECT_EQ (prompt, "uid=" + std::to_string (::getuid()) + " " + Kavrin::authenticationPrompt);

    // The log's line says the uninstaller was asked for; a bundle left out makes it exit code 2.
    const auto lines = logLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (strings (lines.back()["arguments"]), (std::vector<std::string> { "window", "--remove-uninstaller" }));
    EXPECT_EQ ((int) lines.back()["exitCode"], isABundle ? 0 : 2);
    EXPECT_EQ (holds (strings (lines.back()["removed"]), bundle), isABundle);

    if (isABundle)
    {
        EXPECT_TRUE (alerts.empty()) << lastAlert();
        EXPECT_FALSE (fs::exists (bundle));
        EXPECT_TRUE (fs::exists (fs::path (bundle).parent_path())) << "exactly the bundle, not its folder";
    }
    else
    {
        EXPECT_TRUE (fs::exists (bundle));
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].message.rfind ("The uninstaller itself was not removed: " + bundle
                                                + " is not an application bundle that can safely be removed. ", 0), 0u) << alerts[0].message;
    }

    // Without Option the next uninstall clears the mark again.
    juce::ModifierKeys::currentModifiers = {};
    click (component, component.getUninstallButton());
    EXPECT_FALSE (deleteStatus[tester]);
}
} // namespace
