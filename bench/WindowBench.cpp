// Start-up, idle and memory cost of a window application, measured from outside: the time from
// fork to the first pixel of the window's background on screen, the CPU it uses while it sits idle,
// and its peak resident memory. usage: window_bench [--runs N] [--idle SECONDS] LABEL=PROGRAM…

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Result
{
    double startMs = 0, idleCpuPercent = 0, peakRssMiB = 0;
    bool ok = false;
};

long cpuTicks (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    std::istringstream fields (text.substr (text.rfind (')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
            utime = std::stol (field);
        if (i == 15)
            stime = std::stol (field);
    }
    return utime + stime;
}

double peakRssMiB (pid_t pid)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0;
}

unsigned long pixelAt (Display* display, int x, int y)
{
    XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
    XDestroyImage (image);
    return pixel;
}

Result measure (Display* display, const std::string& program, double idleSeconds)
{
    Result result;
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, True);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        execl (program.c_str(), program.c_str(), (char*) nullptr);
        _exit (127);
    }

    // A window of the program is mapped and reaches 450 x 550; then its background appears where
    // the products panel is not.
    std::vector<Window> mapped;
    Window window = 0;
    while (window == 0 && Clock::now() - start < std::chrono::seconds (20))
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == MapNotify)
                mapped.push_back (event.xmap.window);
        }
        for (auto candidate : mapped)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, candidate, &attributes) && attributes.width == 450 && attributes.height == 550)
                window = candidate;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    if (window != 0)
    {
        int x = 0, y = 0;
        Window ignored;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &ignored);
        while (Clock::now() - start < std::chrono::seconds (20))
        {
            if (pixelAt (display, x + 5, y + 300) == 0x2c211f)
            {
                result.startMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                result.ok = true;
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    if (result.ok)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        const auto before = cpuTicks (child);
        std::this_thread::sleep_for (std::chrono::duration<double> (idleSeconds));
        const auto after = cpuTicks (child);
        result.idleCpuPercent = 100.0 * (double) (after - before) / ((double) sysconf (_SC_CLK_TCK) * idleSeconds);
        result.peakRssMiB = peakRssMiB (child);
    }

    kill (child, SIGTERM);
    int status = 0;
    waitpid (child, &status, 0);
    XSelectInput (display, DefaultRootWindow (display), NoEventMask);
    return result;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    int runs = 5;
    double idle = 10.0;
    std::vector<std::pair<std::string, std::string>> programs;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--idle") == 0 && i + 1 < argc)
            idle = std::atof (argv[++i]);
        else if (const char* eq = std::strchr (argv[i], '='))
            programs.emplace_back (std::string (argv[i], (std::size_t) (eq - argv[i])), std::string (eq + 1));
    }

    Display* display = XOpenDisplay (nullptr);
    // A window that goes between two requests about it is no reason to stop.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    if (display == nullptr || programs.empty())
    {
        std::fprintf (stderr, "usage: window_bench [--runs N] [--idle SECONDS] LABEL=PROGRAM... (needs $DISPLAY)\n");
        return 2;
    }

    std::vector<std::vector<Result>> results (programs.size());
    for (int r = 0; r < runs; ++r)
        for (std::size_t p = 0; p < programs.size(); ++p)
            results[p].push_back (measure (display, programs[p].second, idle));

    std::printf ("\n%d runs each, idle CPU over %.0f s, medians\n", runs, idle);
    std::printf ("%-14s %16s %14s %16s\n", "program", "start-up (ms)", "idle CPU (%)", "peak RSS (MiB)");

    std::vector<double> start (programs.size()), cpu (programs.size()), rss (programs.size());
    for (std::size_t p = 0; p < programs.size(); ++p)
    {
        std::vector<double> s, c, m;
        for (const auto& res : results[p])
        {
            if (! res.ok)
            {
                std::fprintf (stderr, "%s: no painted window\n", programs[p].first.c_str());
                return 1;
            }
            s.push_back (res.startMs);
            c.push_back (res.idleCpuPercent);
            m.push_back (res.peakRssMiB);
        }
        start[p] = median (s);
        cpu[p] = median (c);
        rss[p] = median (m);
        std::printf ("%-14s %16.1f %14.2f %16.1f\n", programs[p].first.c_str(), start[p], cpu[p], rss[p]);
    }

    if (programs.size() >= 2)
        std::printf ("%-14s %16.3f %14s %16.3f\n", "ratio 1st/2nd", start[0] / start[1],
                     (std::to_string (cpu[0] - cpu[1]).substr (0, 5) + " pts").c_str(), rss[0] / rss[1]);

    XCloseDisplay (display);
    return 0;
}
