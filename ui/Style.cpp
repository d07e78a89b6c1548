#include "Style.h"

#include "Fonts.h"

const juce::Colour backgroundColour (0xff2c211f);
const juce::Colour productsHeaderColour (0x50000000);
const juce::Colour productsBodyColour (0x23000000);
const juce::Colour textButtonBackgroundOnColour (0xffd3902b);
const juce::Colour textButtonBorderOnColour (0xff85561b);
const juce::Colour textButtonFontOnColour (0xcc000000);
const juce::Colour textButtonBackgroundOffColour (0xff85561b);
const juce::Colour textButtonBorderOffColour (0xffd38f2b);
const juce::Colour textButtonFontOffColour (0xffffffff);
const juce::Colour textButtonDisabledBackgroundColour (0xff282828);
const juce::Colour textButtonDisabledBorderColour (0x32646464);
const juce::Colour textButtonFontDisabledColour (0x32ffffff);
const juce::Colour toggleButtonEnabledTextColour (0x80ffffff);
const juce::Colour toggleButtonEnabledTickBoxColour (0xff85561b);
const juce::Colour toggleButtonTickedColour (0xffdd8f2c);
const juce::Colour toggleButtonDisabledTextColour (0x19ffffff);
const juce::Colour toggleButtonDisabledTickBoxColour (0xff2e2e2e);
const juce::Colour headerTopMarginColour (0xff1c1c1c);
const juce::Colour headerColour (0xff333333);
const juce::Colour headerLineColour (0xff7a4a13);
const juce::Colour footerColour (0xff111111);
const juce::Colour footerFontColour (0x4dffffff);

const juce::Font textButtonFont = Kavrin::getFont (temp1, temp1Size, 18.0f);
const juce::Font toggleButtonEnabledFont = Kavrin::getFont (temp1, temp1Size, 20.0f);
const juce::Font toggleButtonDisabledFont = Kavrin::getFont (temp1, temp1Size, 20.0f);
const juce::Font footerFont = Kavrin::getFont (temp1, temp1Size, 16.0f);
