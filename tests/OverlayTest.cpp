#include "PrivateDisk.h"

namespace
{
using namespace PrivateDisk;

int storedAlpha (const juce::Component& c)
{
    return juce::roundToInt (c.getAlpha() * 255.0f);
}

void tick (Kavrin::Overlay& overlay, int times)
{
    for (int i = 0; i < times; ++i)
        overlay.timerCallback();
}

TEST (Overlay, HoldsTwoHundredTicksThenFadesInTwentyTwoStepsAndHides)
{
    Kavrin::Overlay overlay;
    overlay.fadeEnabled = true;
    overlay.showMessage ("Uninstall is complete.");

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.findColour (juce::Label::backgroundColourId), juce::Colour (0xb3555555));
    EXPECT_EQ (overlay.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));

    tick (overlay, 199);
    EXPECT_EQ (storedAlpha (overlay), 255);

    const int steps[] = { 229, 206, 185, 166, 149, 134, 121, 109, 98, 88, 79,
                          71, 64, 58, 52, 47, 42, 38, 34, 31, 28 };
    for (auto expected : steps)
    {
        tick (overlay, 1);
        ASSERT_TRUE (overlay.isVisible());
        EXPECT_EQ (storedAlpha (overlay), expected);
    }

    tick (overlay, 1); // the 221st tick: below 0.1, hidden and reset
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (storedAlpha (overlay), 255);
    EXPECT_FALSE (overlay.fading);
    EXPECT_EQ (overlay.tickCount, 0);
}

TEST (Overlay, ASecondMessageDuringTheFadeKeepsTheReducedOpacity)
{
    Kavrin::Overlay overlay;
    overlay.fadeEnabled = true;
    overlay.showMessage ("first");
    tick (overlay, 203);
    const int faded = storedAlpha (overlay);
    ASSERT_LT (faded, 255);

    overlay.showMessage ("second");
    EXPECT_EQ (overlay.getText(), "second");
    EXPECT_EQ (storedAlpha (overlay), faded);
    EXPECT_EQ (overlay.tickCount, 203);
    tick (overlay, 1);
    EXPECT_LT (storedAlpha (overlay), faded);
}

TEST (Overlay, WithoutFadingTheMessageStays)
{
    Kavrin::Overlay overlay;
    overlay.showMessage ("stays");
    tick (overlay, 1000);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (storedAlpha (overlay), 255);
}

using OverlayInWindow = PrivateDisk::Test;

TEST_F (OverlayInWindow, CoversEverythingAndTakesTheClicksWhileVisible)
{
    MainContentComponent component;
    component.setVisible (true); // as inside its window
    auto& overlay = component.getOverlay();
    EXPECT_EQ (overlay.getBounds(), component.getLocalBounds());
    EXPECT_EQ (component.getComponentAt (300, 470), &component.getUninstallButton());

    overlay.showMessage ("");
    EXPECT_EQ (component.getComponentAt (300, 470), &overlay);
    EXPECT_EQ (component.getComponentAt (60, 120), &overlay);

    // An empty message shows the dark panel alone.
    const auto shot = component.createComponentSnapshot (component.getLocalBounds());
    EXPECT_NE (shot.getPixelAt (5, 300), juce::Colour (0xff2c211f));
}
} // namespace
