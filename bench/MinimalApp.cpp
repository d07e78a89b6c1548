// The floor: an empty 450 x 550 JUCE window, built like the uninstaller and painted in the same
// background colour, whose start-up, idle cost and memory no JUCE program can beat.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct EmptyContent final : juce::Component
{
    EmptyContent() { setSize (450, 550); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2c211f)); }
};

struct MinimalApplication final : juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "Kavrin Bench Floor"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> (getApplicationName(), juce::Colours::lightgrey,
                                                         juce::DocumentWindow::allButtons, true);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new EmptyContent(), true);
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);
    }

    void shutdown() override { window = nullptr; }

    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (MinimalApplication)
