// What the window looks like, read back from snapshots of the real components.

#include "Fonts.h"
#include "PrivateDisk.h"
#include "Style.h"
#include "ZUDLookAndFeel.h"

namespace
{
using namespace PrivateDisk;
using Look = PrivateDisk::Test;

// The colour `over` shows when drawn on the opaque `under`.
juce::Colour blend (juce::Colour under, juce::Colour over)
{
    const float a = over.getFloatAlpha();
    auto mix = [a] (juce::uint8 u, juce::uint8 o) { return (juce::uint8) std::lround (u * (1.0f - a) + o * a); };
    return juce::Colour (mix (under.getRed(), over.getRed()), mix (under.getGreen(), over.getGreen()),
                         mix (under.getBlue(), over.getBlue()));
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    const auto diff = [] (int x, int y) { return std::abs (x - y); };
    if (diff (actual.getRed(), expected.getRed()) <= 1 && diff (actual.getGreen(), expected.getGreen()) <= 1
        && diff (actual.getBlue(), expected.getBlue()) <= 1 && actual.getAlpha() == 0xff)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);
}

struct Probe
{
    const char* what;
    int x, y;
    juce::Colour expected;
};

void checkProbes (const juce::Image& image, std::initializer_list<Probe> probes)
{
    for (const auto& p : probes)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), p.expected)) << p.what << " at " << p.x << ", " << p.y;
}

TEST_F (Look, EnabledWindowShowsTheSuitesColours)
{
    makeFolder ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    makeFolder ("/Applications/Kavrin Audio/Kavrin-Qz Decoder.app");
    MainContentComponent component;
    auto& encoder = toggleOf (component, "Kavrin-Pak Encoder");
    click (component, encoder);
    const auto shot = component.createComponentSnapshot (component.getLocalBounds());
    const auto rowY = encoder.getY() + 4; // top of its 16-pixel tick box

    checkProbes (shot, {
                           { "window background", 5, 300, backgroundColour },
                           { "header top margin", 445, 2, headerTopMarginColour },
                           { "header band", 445, 40, headerColour },
                           { "header line", 445, 76, headerLineColour },
                           { "products header band", 25, 100, blend (backgroundColour, productsHeaderColour) },
                           { "products body", 25, 300, blend (backgroundColour, productsBodyColour) },
                           { "button border", 270, 457, textButtonBorderOffColour },
                           { "button fill", 272, 459, textButtonBackgroundOffColour },
                           { "below the 40-pixel button", 275, 500, backgroundColour },
                           { "enabled tick box outline", 38, toggleOf (component, "Kavrin-Qz Decoder").getY() + 4, toggleButtonEnabledTickBoxColour },
                           { "inside an unticked box", 46, toggleOf (component, "Kavrin-Qz Decoder").getY() + 12, blend (backgroundColour, productsBodyColour) },
                           { "ticked box", 46, rowY + 8, toggleButtonTickedColour },
                           { "ticked box covers its outline", 38, rowY, toggleButtonTickedColour },
                           { "disabled tick box outline", 38, toggleOf (component, "User Preferences").getY() + 4, toggleButtonDisabledTickBoxColour },
                           { "footer", 5, 530, footerColour },
                       });
}

TEST_F (Look, NothingInstalledShowsTheDisabledButtonAndADisabledTickStaysSolid)
{
    makeFolder ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    MainContentComponent component;
    auto& encoder = toggleOf (component, "Kavrin-Pak Encoder");
    click (component, encoder);

    removePath ("/Applications/Kavrin Audio");
    component.timerCallback();
    ASSERT_FALSE (encoder.isEnabled());
    const auto shot = component.createComponentSnapshot (component.getLocalBounds());

    checkProbes (shot, {
                           { "disabled button border", 270, 457, blend (backgroundColour, textButtonDisabledBorderColour) },
                           { "disabled button fill", 272, 459, textButtonDisabledBackgroundColour },
                           { "disabled but ticked box", 46, encoder.getY() + 12, toggleButtonTickedColour },
                           { "disabled tick box outline", 38, toggleOf (component, "User Preferences").getY() + 4, toggleButtonDisabledTickBoxColour },
                       });
}

// Where `part` (painted alone, as the window repaints what an alert uncovered) differs from the
// same area of `whole`. Where the part's left edge cuts a letter, JUCE's clipping may round that
// first column's coverage one level differently, so `cutsLetters` allows that much there.
::testing::AssertionResult samePixels (const juce::Image& whole, const juce::Image& part, juce::Rectangle<int> area,
                                       bool cutsLetters)
{
    juce::Rectangle<int> differing;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto a = part.getPixelAt (x, y);
            const auto b = whole.getPixelAt (area.getX() + x, area.getY() + y);
            const int tolerance = cutsLetters && x == 0 ? 1 : 0;
            if (std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance
                || std::abs (a.getBlue() - b.getBlue()) > tolerance)
                differing = differing.getUnion ({ area.getX() + x, area.getY() + y, 1, 1 });
        }
    if (differing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixels differ within " << differing.toString();
}

TEST_F (Look, APartRepaintedAloneLooksAsItDoesInTheWholeWindow)
{
    makeFolder ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    MainContentComponent component;
    component.getOverlay().showMessage ("Kavrin-Pak Encoder was uninstalled");
    const auto whole = component.createComponentSnapshot (component.getLocalBounds());

    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
        bool cutsLetters;
    };
    for (const auto& c : { Case { "what an alert uncovers", { 25, 175, 400, 200 }, false },
                           Case { "from an odd row down", { 0, 1, 450, 549 }, false },
                           Case { "from an even row down", { 0, 132, 450, 300 }, false },
                           Case { "through the labels' letters", { 70, 2, 380, 548 }, true },
                           Case { "through the overlay's and the footer's letters", { 156, 300, 294, 250 }, true } })
    {
        EXPECT_TRUE (samePixels (whole, component.createComponentSnapshot (c.area), c.area, c.cutsLetters)) << c.what;
    }
}

// The first row of a label's letters, from the top of its tick-box row.
int letterTop (const juce::Image& shot, const juce::ToggleButton& toggle)
{
    const auto bounds = toggle.getBounds();
    const auto backdrop = shot.getPixelAt (bounds.getX() + 19, bounds.getY());
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX() + 21; x < bounds.getRight(); ++x)
            if (shot.getPixelAt (x, y) != backdrop)
                return y - bounds.getY();
    return -1;
}

TEST_F (Look, EveryLabelSitsAtTheSameHeightInItsRow)
{
    MainContentComponent component;
    const auto shot = component.createComponentSnapshot (component.getLocalBounds());
    const int allTop = letterTop (shot, component.getAllToggle());
    ASSERT_GT (allTop, 0);
    for (const auto& product : component.getProducts())
    {
        if (! product.shown)
            continue;
        EXPECT_EQ (letterTop (shot, *product.toggle), allTop) << product.name;
    }
}

TEST (TextPlacement, ButtonTextAreasFollowTheFrameworksIndentsMovedTwoPixels)
{
    EXPECT_EQ (Kavrin::textButtonTextArea (160, 46, false, false, 18.0f), juce::Rectangle<int> (13, 6, 138, 34));
    EXPECT_EQ (Kavrin::textButtonTextArea (160, 40, true, false, 18.0f), juce::Rectangle<int> (9, 6, 142, 28));
    EXPECT_TRUE (Kavrin::textButtonTextArea (4, 46, false, false, 18.0f).isEmpty());

    // A button that narrow draws its background and no text at all.
    ZUDLookAndFeel lookAndFeel;
    juce::TextButton narrow ("UNINSTALL");
    narrow.setLookAndFeel (&lookAndFeel);
    narrow.setBounds (0, 0, 4, 46);
    const auto shot = narrow.createComponentSnapshot (narrow.getLocalBounds());
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 4; ++x)
            ASSERT_EQ (shot.getPixelAt (x, y), textButtonBackgroundOffColour) << x << ", " << y;
    narrow.setLookAndFeel (nullptr);
}

TEST (Typefaces, EachBlobGivesItsNamedBoldTypefaceAtTheAskedHeight)
{
    struct Case
    {
        const void* data;
        unsigned long size;
        const char* name;
    };
    for (const auto& c : { Case { temp1, temp1Size, "Melbourne" },
                           Case { Kavrin::Fonts::temp_11609762, Kavrin::Fonts::temp_11609762Size, "PF DinDisplay Pro" } })
    {
        const auto font = Kavrin::getFont (c.data, c.size, 18.0f);
        EXPECT_EQ (font.getHeight(), 18.0f);
        EXPECT_EQ (font.getTypefaceName(), c.name);
        EXPECT_EQ (font.getTypefaceStyle(), "Bold");
        EXPECT_GT (font.getStringWidthFloat ("UNINSTALL \xc2\xa9"), 0.0f);
    }
    EXPECT_EQ (temp1[0], 0x78);
    EXPECT_EQ (temp1[1], 0x9c);
}

TEST (Typefaces, BytesAfterTheCompressedStreamAreIgnored)
{
    auto outline = [] (const juce::Font& font, juce::juce_wchar c) {
        juce::Path p;
        font.getTypefacePtr()->getOutlineForGlyph ((int) c, p);
        return p.toString();
    };

    // The Melbourne blob holds four copies; its first quarter alone is the whole typeface.
    const auto stored = Kavrin::getFont (temp1, temp1Size, 20.0f);
    const auto first = Kavrin::getFont (temp1, temp1Size / 4, 20.0f);

    juce::MemoryBlock withJunk (Kavrin::Fonts::temp_11609762, Kavrin::Fonts::temp_11609762Size);
    withJunk.append ("junk after the stream", 21);
    const auto din = Kavrin::getFont (Kavrin::Fonts::temp_11609762, Kavrin::Fonts::temp_11609762Size, 20.0f);
    const auto dinJunk = Kavrin::getFont (withJunk.getData(), (unsigned long) withJunk.getSize(), 20.0f);

    for (auto c : { 'A', 'g', '7', '@' })
    {
        EXPECT_FALSE (outline (stored, c).isEmpty());
        EXPECT_EQ (outline (stored, c), outline (first, c));
        EXPECT_EQ (outline (din, c), outline (dinJunk, c));
    }
}

TEST (Logo, IsA450By70ImageWithATransparentBackground)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::temp_binary_data_1, (int) BinaryData::temp_binary_data_1Size);
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 450);
    EXPECT_EQ (logo.getHeight(), 70);
    EXPECT_EQ (logo.getPixelAt (445, 2).getAlpha(), 0);
}
} // namespace
