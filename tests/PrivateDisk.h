#pragma once

#include "Catalogue.h"
#include "InstallStatus.h"
#include "MainComponent.h"
#include "RunnerLocation.h"
#include "Simulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

/** Helpers for tests that run inside the private filesystem view (kavrin-sandbox). */
namespace PrivateDisk
{
namespace fs = std::filesystem;

inline std::string absolute (const std::string& entry)
{
    std::string out;
    Kavrin::makeAbsolutePath (entry, Kavrin::homeDirectory(), out);
    return out;
}

inline void makeFile (const std::string& entry)
{
    const fs::path path (absolute (entry));
    fs::create_directories (path.parent_path());
    std::ofstream (path) << "x\n";
}

inline void makeFolder (const std::string& entry)
{
    fs::create_directories (absolute (entry));
}

inline bool exists (const std::string& entry)
{
    std::error_code ec;
    return fs::exists (fs::symlink_status (absolute (entry), ec));
}

/** The bundle the test runs from, when it runs from one (see run-bundled.sh). */
inline std::string runningBundle()
{
    return Kavrin::bundlePathFor (juce::File::getSpecialLocation (juce::File::currentApplicationFile)
                                      .getFullPathName()
                                      .toStdString());
}

/** True for what must survive a clear-out: the running bundle, the display's sockets and the
    project itself, which is mounted read-only at its own path (inside the private /tmp when the
    project lies below /tmp). */
inline bool isKept (const fs::path& path)
{
    const char* project = std::getenv ("KAVRIN_PROJECT_ROOT");
    const auto holds = [&path] (const std::string& inner) {
        return inner == path.string() || inner.rfind (path.string() + "/", 0) == 0;
    };
    return path == "/tmp/.X11-unix" || holds (runningBundle()) || (project != nullptr && holds (project));
}

/** Empties the private /Library, /Applications, /tmp and home, keeping only what isKept. */
inline void clear()
{
    for (const char* root : { "/Library", "/Applications", "/tmp", "~" })
        for (const auto& child : fs::directory_iterator (absolute (root)))
            if (! isKept (child.path()))
                fs::remove_all (child.path());
}

/** A test that starts on an empty private disk with the catalogue as at program start. */
struct Test : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (Kavrin::Simulation::insideSandbox()) << "run this test inside kavrin-sandbox";
        clear();
        Kavrin::restoreStartupCatalogue();
    }

    void TearDown() override
    {
        clear();
        Kavrin::restoreStartupCatalogue();
    }
};

/** A user's click: a toggle flips first, then the component hears of it, as with a mouse click. */
inline void click (MainContentComponent& component, juce::Button& button)
{
    ASSERT_TRUE (button.isEnabled()) << button.getButtonText() << " cannot be clicked while disabled";
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    component.buttonClicked (&button);
}

inline juce::ToggleButton& toggleOf (MainContentComponent& component, const char* name)
{
    for (const auto& p : component.getProducts())
        if (p.name == name)
            return *p.toggle;
    throw std::runtime_error (std::string ("no product ") + name);
}
} // namespace PrivateDisk
