#pragma once

#include <juce_graphics/juce_graphics.h>

// The suite's colours and type, built once at program start.

extern const juce::Colour backgroundColour;
extern const juce::Colour productsHeaderColour;
extern const juce::Colour productsBodyColour;
extern const juce::Colour textButtonBackgroundOnColour;
extern const juce::Colour textButtonBorderOnColour;
extern const juce::Colour textButtonFontOnColour;
extern const juce::Colour textButtonBackgroundOffColour;
extern const juce::Colour textButtonBorderOffColour;
extern const juce::Colour textButtonFontOffColour;
extern const juce::Colour textButtonDisabledBackgroundColour;
extern const juce::Colour textButtonDisabledBorderColour;
extern const juce::Colour textButtonFontDisabledColour;
extern const juce::Colour toggleButtonEnabledTextColour;
extern const juce::Colour toggleButtonEnabledTickBoxColour;
extern const juce::Colour toggleButtonTickedColour;
extern const juce::Colour toggleButtonDisabledTextColour;
extern const juce::Colour toggleButtonDisabledTickBoxColour;
extern const juce::Colour headerTopMarginColour;
extern const juce::Colour headerColour;
extern const juce::Colour headerLineColour;
extern const juce::Colour footerColour;
extern const juce::Colour footerFontColour;

extern const juce::Font textButtonFont;
extern const juce::Font toggleButtonEnabledFont;
extern const juce::Font toggleButtonDisabledFont;
extern const juce::Font footerFont;
