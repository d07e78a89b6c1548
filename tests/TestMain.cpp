#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Behave as the application does: JUCE installs its X error handlers only for a standalone
    // app (one with an application factory), and without them a window on a display that has no
    // window manager ends the process.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // JUCE's message manager and desktop must exist for components, timers and fonts.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
