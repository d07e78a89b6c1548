// Asks a window to close the way a window manager's close button does (WM_DELETE_WINDOW), so that
// the application goes through its own quit path. usage: close-window --prepare | WINDOW_ID
// JUCE looks the protocol atoms up only if they exist when it starts, as they do wherever a window
// manager runs; on a bare virtual display, run --prepare before the application to create them.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    Display* display = XOpenDisplay (nullptr);
    if (argc != 2 || display == nullptr)
    {
        std::fprintf (stderr, "usage: close-window WINDOW_ID (needs $DISPLAY)\n");
        return 2;
    }

    if (std::string (argv[1]) == "--prepare")
    {
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XCloseDisplay (display);
        return 0;
    }

    const auto window = (Window) std::strtoul (argv[1], nullptr, 0);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
