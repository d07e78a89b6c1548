// The uninstall from click to disk, inside the private view, run from a copy of the application
// bundle so that the real privileged runner and the real shell carry out the command.

#include "Alerts.h"
#include "PrivateDisk.h"
#include "RemovalCommand.h"

#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace PrivateDisk;

struct Alert
{
    std::string title, message;
};

struct Uninstall : PrivateDisk::Test
{
    void SetUp() override
    {
        PrivateDisk::Test::SetUp();
        ASSERT_TRUE (fs::exists (Kavrin::runnerPathFor (runningBundle()))) << "run through tests/run-bundled.sh";
        Kavrin::setAlertSink ([this] (const juce::String& title, const juce::String& message) {
            alerts.push_back ({ title.toStdString(), message.toStdString() });
        });
        setProTools (false);
        std::ofstream ("/sandbox/log/calls.log", std::ios::trunc);
    }

    void TearDown() override
    {
        Kavrin::setAlertSink (nullptr);
        juce::ModifierKeys::currentModifiers = {};
        PrivateDisk::Test::TearDown();
    }

    static void setProTools (bool running) { std::ofstream ("/sandbox/protools") << (running ? "true\n" : "false\n"); }

    static std::vector<std::string> calls (const std::string& tool)
    {
        std::ifstream log ("/sandbox/log/calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline (log, line);)
            if (line.rfind (tool + " ", 0) == 0)
                lines.push_back (line);
        return lines;
    }

    // Every catalogue list laid out, with a decoy beside each entry.
    std::vector<std::string> installEverything()
    {
        std::vector<std::string> decoys;
        for (const auto& named : Kavrin::namedLists())
            for (auto& d : Kavrin::Simulation::layOut (*named.list, true))
                decoys.push_back (d);
        return decoys;
    }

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
    const auto removed = markedPaths (marks);
    click (component, component.getUninstallButton());

    EXPECT_TRUE (alerts.empty()) << alerts.front().message;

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

    const auto launchctl = calls ("launchctl");
    EXPECT_EQ (launchctl.size(), GetParam().servicesStopped ? 2u : 0u);
    EXPECT_EQ (calls ("killall").size(), GetParam().servicesStopped ? 1u : 0u);

    EXPECT_TRUE (component.getOverlay().isVisible());
    EXPECT_EQ (component.getOverlay().getText(), juce::String (GetParam().overlayText));
    for (const auto& p : component.getProducts())
        EXPECT_FALSE (p.toggle->getToggleState()) << p.name;

    component.timerCallback();
    for (const auto* name : GetParam().ticked)
        EXPECT_FALSE (toggleOf (component, name).isEnabled()) << name;
}

INSTANTIATE_TEST_SUITE_P (Cases, UninstallEndToEnd, ::testing::Values (EndToEndCase { { "User Preferences", "Kavrin-360 Production Suite" }, "Uninstall of Kavrin-360 Production Suite, User Preferences is complete.", false }, EndToEndCase { { "Kavrin-360 Production Suite", "Kavrin-Lift Pro 3D" }, "Uninstall of Kavrin-360 Production Suite, Kavrin-Lift Pro 3D is complete.", true }, EndToEndCase { { "Kavrin-Qz Decoder" }, "Uninstall of Kavrin-Qz Decoder is complete.", false }), [] (const auto& testCase) { return std::to_string (testCase.index); });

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

    makeFolder ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    makeFile ("~/Library/Application Support/Kavrin Audio/Kavrin-Lift Pro.xml");
    component.timerCallback();
    click (component, toggleOf (component, "User Preferences"));
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    EXPECT_EQ (component.getOverlayMessage(), "Uninstall of Kavrin-Pak Encoder, User Preferences is complete.");

    click (component, component.getUninstallButton());
    EXPECT_EQ (component.getOverlay().getText(), "Uninstall of Kavrin-Pak Encoder, User Preferences is complete.");
    EXPECT_EQ (component.getOverlayMessage(), "Uninstall is complete.");
}

TEST_F (Uninstall, ACancelledAuthenticationIsReportedNotCelebrated)
{
    const auto runner = Kavrin::runnerPathFor (runningBundle());
    {
        std::ofstream script (runner, std::ios::trunc);
        script << "#!/bin/sh\ncat >/dev/null\necho '0:0: execution error: User canceled. (-128)' >&2\nexit 1\n";
    }
    struct Restore
    {
        std::string runner;
        ~Restore() { fs::copy_file (std::getenv ("KAVRIN_RUNNER_SOURCE"), runner, fs::copy_options::overwrite_existing); }
    } restore { runner };

    installEverything();
    MainContentComponent component;
    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));
    click (component, component.getUninstallButton());

    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, "Kavrin-360 Uninstall");
    // Lift Pro 3D's nine paths and the 21 of earlier releases, which every uninstall removes.
    EXPECT_NE (alerts[0].message.find ("did not complete: 30 items are still on disk"), std::string::npos) << alerts[0].message;
    EXPECT_NE (alerts[0].message.find ("/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro.aaxplugin"), std::string::npos);
    EXPECT_FALSE (component.getOverlay().isVisible());
    EXPECT_FALSE (toggleOf (component, "Kavrin-Lift Pro 3D").getToggleState());
    EXPECT_TRUE (exists ("/Library/Audio/Plug-Ins/VST/KavrinliftPro.vst"));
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

TEST_F (Uninstall, OddCharactersInTheHomeAndBundlePathsReachRmLiterally)
{
    const std::string odd = R"(odd $HOME `id` "q" \n 'x' *)";
    const auto oddHome = "/home/kavrin/" + odd;
    const auto oddBundle = "/Applications/" + odd + ".app";

    fs::create_directories (oddBundle + "/Contents/Resources");
    fs::copy_file (Kavrin::runnerPathFor (runningBundle()), Kavrin::runnerPathFor (oddBundle));

    const char* savedHome = std::getenv ("HOME");
    ::setenv ("HOME", oddHome.c_str(), 1);
    struct RestoreHome
    {
        std::string home;
        ~RestoreHome() { ::setenv ("HOME", home.c_str(), 1); }
    } restoreHome { savedHome };

    const auto decoys = Kavrin::Simulation::layOut (preferences, true);
    ASSERT_TRUE (exists ("~/Library/Application Support/KavrinAudio"));
    ASSERT_EQ (absolute ("~/x"), oddHome + "/x");

    // The odd bundle itself is removed the way the Option key removes the running bundle.
    StatusMap marks;
    marks[preferences] = true;
    marks[PathList { oddBundle }] = true;
    MainContentComponent::exec (Kavrin::buildRemovalCommand (Kavrin::quoteForShell (Kavrin::runnerPathFor (oddBundle)),
                                                             marks, Kavrin::homeDirectory()));

    for (const auto& e : preferences)
        EXPECT_FALSE (exists (e)) << e;
    for (const auto& d : decoys)
    {
        const bool insideRemovedFolder = d.rfind (oddHome + "/Library/Application Support/Kavrin Audio/", 0) == 0;
        EXPECT_EQ (fs::exists (d), ! insideRemovedFolder) << d;
    }
    EXPECT_FALSE (fs::exists (oddBundle));
    EXPECT_TRUE (fs::exists (oddHome + "/Library/Application Support"));
    EXPECT_TRUE (fs::exists ("/home/kavrin")) << "nothing outside the named paths went";
}

// Removes the running bundle: run on its own (the ctest entry uninstall_option).
TEST_F (Uninstall, OptionClickRemovesTheTesterEntriesToo)
{
    installEverything();
    const auto bundle = runningBundle();
    ASSERT_TRUE (fs::exists (bundle));
    MainContentComponent component;

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    click (component, component.getUninstallButton());

    EXPECT_TRUE (deleteStatus[tester]);
    EXPECT_FALSE (exists ("/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist"));
    EXPECT_FALSE (fs::exists (bundle));
    EXPECT_TRUE (exists ("/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm copy.plist"));

    // Without Option the next uninstall clears the mark again.
    juce::ModifierKeys::currentModifiers = {};
    click (component, component.getUninstallButton());
    EXPECT_FALSE (deleteStatus[tester]);
}
} // namespace
