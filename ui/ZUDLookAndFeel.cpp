#include "ZUDLookAndFeel.h"

#include "Style.h"

#include <algorithm>
#include <cmath>

namespace
{
int roundHalfEven (float value)
{
    return (int) std::nearbyint (value);
}

// Graphics::drawFittedText, but the same pixels however much of the window is being repainted.
// JUCE's software renderer rounds a glyph's baseline half-to-even and cuts its x to 1/256 pixel
// towards zero, both counted from the top left of the area it repaints: a label centred on a half
// pixel (20 pixels of type in a row of 25) moved one pixel up or down once an alert had covered
// part of the window. Whole-pixel baselines and x on that 1/256 grid leave the renderer nothing to
// round.
void drawFittedTextOnPixelGrid (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area))
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (g.getCurrentFont(), text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification, maximumLines, minimumHorizontalScale);

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        auto& glyph = glyphs.getGlyph (i);
        const float x = glyph.getLeft();
        const float y = glyph.getBaselineY();
        glyph.moveBy (std::round (x * 256.0f) / 256.0f - x, std::floor (y + 0.5f) - y);
    }

    glyphs.draw (g);
}
} // namespace

namespace Kavrin
{
juce::Rectangle<int> textButtonTextArea (int width, int height, bool connectedLeft, bool connectedRight,
                                         float fontHeight)
{
    const int yIndent = std::min (4, roundHalfEven ((float) height * 0.3f));
    const int cornerSize = std::min (width, height) / 2;
    const int scaledFontHeight = roundHalfEven (fontHeight * 0.6f);
    const int leftIndent = std::min (scaledFontHeight, 2 + cornerSize / (connectedLeft ? 4 : 2));
    const int rightIndent = std::min (scaledFontHeight, 2 + cornerSize / (connectedRight ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    if (textWidth <= 0)
        return {};

    return { leftIndent + 2, yIndent + 2, textWidth, height - yIndent * 2 - 4 };
}
} // namespace Kavrin

void ZUDLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, juce::Colour const&, bool, bool)
{
    const bool pressed = button.isMouseButtonDown();

    if (button.isEnabled())
    {
        g.setColour (pressed ? textButtonBorderOnColour : textButtonBorderOffColour);
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 160.0f, 40.0f), 1.0f);
        g.setColour (pressed ? textButtonBackgroundOnColour : textButtonBackgroundOffColour);
        g.fillRect (juce::Rectangle<int> (1, 1, 158, 38));
    }
    else
    {
        g.setColour (textButtonDisabledBorderColour);
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 160.0f, 40.0f), 1.0f);
        g.setColour (textButtonDisabledBackgroundColour);
        g.fillRect (juce::Rectangle<int> (1, 1, 158, 38));
    }
}

void ZUDLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (textButtonFont);

    if (! button.isEnabled())
        g.setColour (textButtonFontDisabledColour);
    else
        g.setColour (button.isMouseButtonDown() ? textButtonFontOnColour : textButtonFontOffColour);

    const auto area = Kavrin::textButtonTextArea (button.getWidth(), button.getHeight(),
                                                  button.isConnectedOnLeft(), button.isConnectedOnRight(),
                                                  textButtonFont.getHeight());
    if (! area.isEmpty())
        drawFittedTextOnPixelGrid (g, button.getButtonText(), area, juce::Justification::centred, 2, 0.0f);
}

void ZUDLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isDown)
{
    const bool enabled = button.isEnabled();

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - 16.0f) * 0.5f, 16.0f, 16.0f,
                 button.getToggleState(), enabled, isMouseOver, isDown);

    g.setColour (enabled ? toggleButtonEnabledTextColour : toggleButtonDisabledTextColour);
    g.setFont (enabled ? toggleButtonEnabledFont : toggleButtonDisabledFont);
    drawFittedTextOnPixelGrid (g, button.getButtonText(), juce::Rectangle<int> (21, 1, button.getWidth() - 23, button.getHeight()),
                               juce::Justification::centredLeft, 10, 0.0f);
}

void ZUDLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float, float, float, float,
                                  bool ticked, bool, bool, bool)
{
    const int top = (component.getHeight() - 16) / 2;

    g.setColour (component.isEnabled() ? toggleButtonEnabledTickBoxColour : toggleButtonDisabledTickBoxColour);
    g.drawRect (juce::Rectangle<float> (0.0f, (float) top, 16.0f, 16.0f), 1.0f);

    if (ticked)
    {
        g.setColour (toggleButtonTickedColour);
        g.fillRect (juce::Rectangle<int> (0, top, 16, 16));
    }
}

void ZUDLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The framework's drawing, with the text put on the pixel grid.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;

    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        drawFittedTextOnPixelGrid (g, label.getText(), textArea, label.getJustificationType(),
                                   std::max (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                                   label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
