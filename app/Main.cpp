#include "Main.h"

#include "MainComponent.h"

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
