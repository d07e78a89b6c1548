#include "Panels.h"

#include <gtest/gtest.h>

namespace
{
TEST (Footer, NoticeIsPlacedOnlyWhereItFitsBesideTheVersion)
{
    struct Case
    {
        int width;
        std::size_t versionLength;
        std::optional<juce::Rectangle<int>> bounds;
    };
    const Case cases[] = {
        { 450, 6, juce::Rectangle<int> (135, 0, 180, 32) },
        { 330, 6, juce::Rectangle<int> (75, 0, 180, 32) },
        { 329, 6, std::nullopt },
        { 345, 7, std::nullopt },
        { 346, 7, juce::Rectangle<int> (83, 0, 180, 32) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Kavrin::noticeBounds (c.width, c.versionLength), c.bounds) << c.width << " wide, version of " << c.versionLength;
}

TEST (Footer, ANarrowFooterKeepsWhereTheNoticeWas)
{
    FooterComponent footer;
    auto* notice = footer.getChildComponent (1);

    footer.setSize (300, 32);
    EXPECT_TRUE (notice->getBounds().isEmpty()) << "never placed";

    footer.setSize (450, 32);
    EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (135, 0, 180, 32));
    EXPECT_EQ (footer.getChildComponent (0)->getBounds(), juce::Rectangle<int> (10, 0, 130, 32));
    EXPECT_EQ (footer.getChildComponent (2)->getBounds(), juce::Rectangle<int> (300, 0, 150, 32));

    footer.setSize (300, 32);
    EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (135, 0, 180, 32));
}
} // namespace
