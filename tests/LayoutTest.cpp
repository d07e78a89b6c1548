#include "Layout.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
constexpr std::array<bool, 8> catalogueShown { true, true, true, true, false, true, true, false };

TEST (LayoutTest, TheWindowSizeGivesTheFixedGrid)
{
    const auto l = Kavrin::computeLayout (450, 550, catalogueShown);

    EXPECT_EQ (l.headerStrip, R (0, 0, 450, 77));
    EXPECT_EQ (l.footerStrip, R (0, 518, 450, 32));
    EXPECT_EQ (l.productsStrip, R (20, 97, 410, 350));
    EXPECT_EQ (l.allToggle, R (38, 110, 300, 25));
    EXPECT_EQ (l.uninstallButton, R (270, 457, 160, 46));
    EXPECT_EQ (l.overlay, R (0, 0, 450, 550));

    // Hidden products take no row; the shown ones close up.
    const int rowY[] = { 159, 208, 257, 306, -1, 355, 404, -1 };
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ (l.productRows[i], rowY[i] < 0 ? R() : R (38, rowY[i], 300, 25)) << "product " << i;
}

TEST (LayoutTest, SmallSizesShrinkTheStripsButNotTheRows)
{
    struct Case
    {
        int w, h;
        R header, footer, products, uninstall;
    };
    const Case cases[] = {
        { 450, 60, { 0, 0, 450, 60 }, { 0, 60, 450, 0 }, { 20, 60, 410, 0 }, { 270, 60, 160, 0 } },
        { 450, 200, { 0, 0, 450, 77 }, { 0, 168, 450, 32 }, { 20, 97, 410, 71 }, { 270, 168, 160, 0 } },
        { 30, 550, { 0, 0, 30, 77 }, { 0, 518, 30, 32 }, { 20, 97, 0, 350 }, { 20, 457, 0, 46 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.w << " x " << c.h);
        const auto l = Kavrin::computeLayout (c.w, c.h, catalogueShown);
        EXPECT_EQ (l.headerStrip, c.header);
        EXPECT_EQ (l.footerStrip, c.footer);
        EXPECT_EQ (l.productsStrip, c.products);
        EXPECT_EQ (l.uninstallButton, c.uninstall);
        EXPECT_EQ (l.allToggle, R (38, 110, 300, 25));
        EXPECT_EQ (l.productRows[0], R (38, 159, 300, 25));
    }
}

TEST (LayoutTest, AllKeepsRowZeroWhenNoProductIsShown)
{
    const auto l = Kavrin::computeLayout (450, 550, {});
    EXPECT_EQ (l.allToggle, R (38, 110, 300, 25));
    for (const auto& row : l.productRows)
        EXPECT_TRUE (row.isEmpty());
}

TEST (LayoutTest, TheComponentPlacesItsChildrenOnTheGrid)
{
    Kavrin::restoreStartupCatalogue();
    MainContentComponent component;

    EXPECT_EQ (component.getBounds(), R (0, 0, 450, 550));
    EXPECT_EQ (component.getAllToggle().getBounds(), R (38, 110, 300, 25));
    EXPECT_EQ (component.getUninstallButton().getBounds(), R (270, 457, 160, 46));
    EXPECT_EQ (component.getProducts()[5].toggle->getBounds(), R (38, 355, 300, 25));
    EXPECT_EQ (component.getProducts()[4].toggle->getBounds(), R());
    Kavrin::restoreStartupCatalogue();
}
} // namespace
