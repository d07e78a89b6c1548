#include "Main.h"

#include "MainComponent.h"

#include <cstdlib>
#include <iostream>

namespace
{
juce::String describeMissingDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE opens $DISPLAY, or :0.0 when it is unset.
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "cannot open the display \":0.0\" (DISPLAY is not set)";
    return "cannot open the display \"" + juce::String (name) + "\"";
#else
    return "no display to open the window on";
#endif
}
} // namespace

const juce::String UninstallerApplication::getApplicationName()
{
    return JUCE_APPLICATION_NAME_STRING;
}

const juce::String UninstallerApplication::getApplicationVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

bool UninstallerApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void UninstallerApplication::initialise (const juce::String&)
{
    // Without a display JUCE knows no monitor, and the window would be placed against none.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << getApplicationName() << ": " << describeMissingDisplay() << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void UninstallerApplication::shutdown()
{
    mainWindow = nullptr;
}

void UninstallerApplication::anotherInstanceStarted (const juce::String&)
{
}

void UninstallerApplication::systemRequestedQuit()
{
    quit();
}

UninstallerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

// The content keeps the place and size it gave itself; the window follows the content.
void UninstallerApplication::MainWindow::resized()
{
}

void UninstallerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
