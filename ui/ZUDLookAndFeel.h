#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the text button and the tick boxes in the suite's colours and type; hovering changes
    nothing, and the geometry is fixed. Its text, labels' included, comes out the same however
    much of the window is repainted. The name is its given one, kept on
    purpose. */
class ZUDLookAndFeel final : public juce::LookAndFeel_V3
{
public:
    ZUDLookAndFeel() = default;
    ~ZUDLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, juce::Colour const& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUDLookAndFeel)
};

namespace Kavrin
{
/** Where a text button's label goes: the framework's placement moved 2 pixels right and down;
    empty when the button is too narrow for any text. */
juce::Rectangle<int> textButtonTextArea (int width, int height, bool connectedLeft, bool connectedRight,
                                         float fontHeight);
} // namespace Kavrin
