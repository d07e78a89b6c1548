#include "Alerts.h"
#include "Catalogue.h"
#include "Main.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace
{
#if JUCE_LINUX
// What the X server shows of a window, read through a connection of our own.
juce::Image windowPixels (juce::Component& window)
{
    juce::Image shot (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return shot;

    const auto handle = (::Window) (juce::pointer_sized_int) window.getWindowHandle();
    if (auto* image = XGetImage (display, handle, 0, 0, (unsigned) shot.getWidth(), (unsigned) shot.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                shot.setPixelAt (x, y, juce::Colour ((juce::uint32) XGetPixel (image, x, y) | 0xff000000u));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return shot;
}

// Moves the mouse to a point of the window, as a user would.
void moveMouseTo (juce::Component& window, int x, int y)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XWarpPointer (display, None, (::Window) (juce::pointer_sized_int) window.getWindowHandle(), 0, 0, 0, 0, x, y);
        XCloseDisplay (display);
    }
}

// Where two pictures of the same size differ; empty when they are the same.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.getUnion ({ x, y, 1, 1 });
    return area;
}

// Runs the message loop until the window shows `expected`, for at most five seconds; returns
// where it still differs.
juce::Rectangle<int> waitUntilWindowShows (juce::Component& window, const juce::Image& expected)
{
    juce::Rectangle<int> differing;
    for (int i = 0; i < 100; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        differing = differingArea (windowPixels (window), expected);
        if (differing.isEmpty())
            break;
    }
    return differing;
}
#endif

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

TEST_F (WindowTest, TheWindowLooksTheSameAfterAnAlertOverItIsDismissed)
{
#if JUCE_LINUX
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "runs before the test that quits";
    UninstallerApplication app;
    app.initialise ({});
    auto& window = *app.getMainWindow();
    auto& content = *window.getContentComponent();

    // JUCE takes in the server's requests only as new ones arrive; the mouse moving in, as a
    // user's would, has it act on the first (paint the whole window) before the alert comes.
    moveMouseTo (window, 10, 10);
    const auto painted = content.createComponentSnapshot (content.getLocalBounds());
    ASSERT_TRUE (waitUntilWindowShows (window, painted).isEmpty()) << "the window never showed its first paint";
    const auto before = windowPixels (window);

    // Dismissed once it has been on screen a while, as a user would.
    juce::Rectangle<int> alertBounds;
    juce::Timer::callAfterDelay (300, [&alertBounds] {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        {
            alertBounds = alert->getScreenBounds();
            alert->exitModalState (0);
        }
    });
    Kavrin::showWarning ("Kavrin-360 Uninstall", "A warning over the window.");
    ASSERT_TRUE (alertBounds.intersects (window.getScreenBounds())) << "no alert covered the window";

    // The server asks the window to repaint what the alert covered, but JUCE reads that request
    // along with the alert's closing and acts on it only with the next event: a mouse move, as
    // after any click on "OK". The header, where it goes, looks the same under the mouse.
    moveMouseTo (window, 20, 20);
    const auto differing = waitUntilWindowShows (window, before);
    EXPECT_TRUE (differing.isEmpty()) << "the window differs within " << differing.toString()
                                      << " after the alert at " << alertBounds.toString() << " on the screen";

    app.shutdown();
#else
    GTEST_SKIP() << "reads the window's pixels from the X server";
#endif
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
