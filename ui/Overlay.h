#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kavrin
{
/** A translucent dark layer with a centred message that covers the window, holds for about five
    seconds and then fades out by itself. */
class Overlay final : public juce::Label,
                      public juce::Timer
{
public:
    Overlay();
    ~Overlay() override;

    void showMessage (const juce::String& text);
    void timerCallback() override;

    bool fadeEnabled = false;
    bool fading = false;
    int tickCount = 0;
    float backgroundAlpha = 0.7f;
    float textAlpha = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};
} // namespace Kavrin
