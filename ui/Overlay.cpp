#include "Overlay.h"

#include "Fonts.h"

namespace Kavrin
{
namespace
{
// The message colours take their alpha as a byte, truncated from a x 255.996.
juce::uint8 alphaByte (float a)
{
    if (a <= 0.0f)
        return 0;
    if (a >= 1.0f)
        return 255;
    return (juce::uint8) (a * 255.996f);
}
} // namespace

Overlay::Overlay() : juce::Label ({}, {})
{
    setEditable (false, false, false);
    setWantsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::none);
    setJustificationType (juce::Justification::centred);
    setFont (Kavrin::getFont (Fonts::temp_11609762, Fonts::temp_11609762Size, 25.0f));
    setAlwaysOnTop (true);
    setMinimumHorizontalScale (1.0f);
    setVisible (false);
    startTimer (25);
}

Overlay::~Overlay() = default;

void Overlay::showMessage (const juce::String& text)
{
    setText (text, juce::dontSendNotification);
    setColour (juce::Label::backgroundColourId, juce::Colour (0xff555555).withAlpha (alphaByte (backgroundAlpha)));
    setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (alphaByte (textAlpha)));
    setVisible (true);

    if (fadeEnabled)
        fading = true;
}

void Overlay::timerCallback()
{
    if (! fading)
        return;

    // About five seconds (200 ticks of 25 ms) at full strength before the fade starts.
    if (tickCount++ < 199)
        return;

    setAlpha ((float) (0.9 * (double) getAlpha()));

    if (getAlpha() < 0.1f)
    {
        setVisible (false);
        setAlpha (1.0f);
        fading = false;
        tickCount = 0;
    }
}
} // namespace Kavrin
