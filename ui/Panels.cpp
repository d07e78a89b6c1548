#include "Panels.h"

#include "Fonts.h"
#include "Style.h"

HeaderComponent::HeaderComponent()
    : logo (juce::ImageCache::getFromMemory (BinaryData::temp_binary_data_1, (int) BinaryData::temp_binary_data_1Size))
{
}

void HeaderComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (headerTopMarginColour);
    g.fillRect (0, 0, w, 6);
    g.setColour (headerColour);
    g.fillRect (0, 6, w, 70);
    g.setColour (headerLineColour);
    g.fillRect (0, 76, w, 1);

    if (logo.isValid())
        g.drawImageAt (logo, 0, 5);
}

HelpAndSupportComponent::HelpAndSupportComponent()
    : linkFont (Kavrin::getFont (temp1, temp1Size, 16.0f))
{
    addAndMakeVisible (supportLink);
    supportLink.setFont (linkFont, false, juce::Justification::horizontallyCentred);
    supportLink.setColour (juce::HyperlinkButton::textColourId, footerFontColour);
    supportLink.setButtonText ("Support");
    supportLink.setURL (juce::URL (supportAddress));
}

void HelpAndSupportComponent::resized()
{
    supportLink.setBounds (65, 0, 80, getHeight());
}

FooterComponent::FooterComponent()
    : noticeText ("\xc2\xa9 Kavrin Audio"),
      // The footer's given text; that the program's version (2.7.6) differs is on purpose.
      versionText ("v2.8.0")
{
    versionLabel.setFont (footerFont);
    versionLabel.setColour (juce::Label::textColourId, footerFontColour);
    versionLabel.setText (versionText, juce::dontSendNotification);

    noticeLabel.setFont (footerFont);
    noticeLabel.setColour (juce::Label::textColourId, footerFontColour);
    noticeLabel.setText (juce::String::fromUTF8 (noticeText.c_str()), juce::dontSendNotification);

    addAndMakeVisible (versionLabel);
    addAndMakeVisible (noticeLabel);
    addAndMakeVisible (helpAndSupport);
}

void FooterComponent::paint (juce::Graphics& g)
{
    g.fillAll (footerColour);
}

void FooterComponent::resized()
{
    versionLabel.setBounds (10, 0, 130, getHeight());
    helpAndSupport.setBounds (300, 0, 150, 32);

    if (const auto bounds = Kavrin::noticeBounds (getWidth(), versionText.size()))
        noticeLabel.setBounds (*bounds);
}

void ProductsComponent::paint (juce::Graphics& g)
{
    g.setColour (productsHeaderColour);
    g.fillRect (0, 0, getWidth(), 50);
    g.setColour (productsBodyColour);
    g.fillRect (0, 50, getWidth(), getHeight() - 50);
}

namespace Kavrin
{
std::optional<juce::Rectangle<int>> noticeBounds (int footerWidth, std::size_t versionLength)
{
    const int left = footerWidth / 2 - 90;
    if ((double) left - 7.5 * (double) versionLength >= 30.0)
        return juce::Rectangle<int> ((footerWidth - 180) / 2, 0, 180, 32);
    return std::nullopt;
}
} // namespace Kavrin
