#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Starts the program, opens its one window and ends the program when the window is closed or
    the system asks it to quit. */
class UninstallerApplication final : public juce::JUCEApplication
{
public:
    UninstallerApplication() = default;
    ~UninstallerApplication() override = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The main window; its content is owned and sized by the content component. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override = default;

        void resized() override;
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};
