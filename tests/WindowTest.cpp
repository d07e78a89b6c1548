#include "Catalogue.h"
#include "Main.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

namespace
{
struct WindowTest : ::testing::Test
{
    void SetUp() override { Kavrin::restoreStartupCatalogue(); }
    void TearDown() override { Kavrin::restoreStartupCatalogue(); }
};

TEST_F (WindowTest, ApplicationReportsItsNameVersionAndAllowsSeveralCopies)
{
    UninstallerApplication app;
    EXPECT_EQ (app.getApplicationName(), "Kavrin-360 Uninstall");
    EXPECT_EQ (app.getApplicationVersion(), "2.7.6");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
}

TEST_F (WindowTest, WindowIsFixedSizeCentredAndHoldsTheContentAtItsOrigin)
{
    UninstallerApplication app;

    // Arguments change nothing.
    app.initialise ("--some --arguments");
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getName(), "Kavrin-360 Uninstall");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xffd3d3d3));

    auto* content = dynamic_cast<MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 450, 550));
    EXPECT_EQ (window->getLocalBounds(), juce::Rectangle<int> (0, 0, 450, 550));

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window->getX(), area.getX() + area.getWidth() / 2 - 225);
    EXPECT_EQ (window->getY(), area.getY() + area.getHeight() / 2 - 275);

    // A second window is independent of the first.
    UninstallerApplication::MainWindow second ("Kavrin-360 Uninstall");
    EXPECT_NE (second.getContentComponent(), window->getContentComponent());

    app.shutdown();
    EXPECT_EQ (app.getMainWindow(), nullptr);
}

TEST_F (WindowTest, CloseButtonQuitsAtOnce)
{
    UninstallerApplication app;
    app.initialise ({});
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    app.getMainWindow()->closeButtonPressed();
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    app.shutdown();
}
} // namespace
