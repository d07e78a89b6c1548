// The privileged command's own duration for a full plan: every list laid out (with decoys), every
// list marked, the home's entries for the view's account, then root's shell text run by /bin/sh as
// the console program runs it. Prints the median and the spread over the runs. Runs only inside
// the private filesystem view, as root.

#include "RemovalCommand.h"
#include "RemovalPlan.h"
#include "ShellRunner.h"
#include "Simulation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

int main (int argc, char** argv)
{
    if (! Kavrin::Simulation::insideSandbox() || ::geteuid() != 0)
    {
        std::fprintf (stderr, "removal_bench runs only inside kavrin-sandbox, as root (--keep-root)\n");
        return 1;
    }

    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 15;
    const char* account = std::getenv ("KAVRIN_ACCOUNT_UID");
    const auto owner = (uid_t) (account != nullptr ? std::strtoul (account, nullptr, 10) : 0);

    StatusMap marks;
    for (const auto& named : Kavrin::namedLists())
        marks[*named.list] = true;

    std::vector<double> seconds;
    std::size_t paths = 0;

    for (int i = 0; i < runs; ++i)
    {
        for (const auto& named : Kavrin::namedLists())
            Kavrin::Simulation::layOut (*named.list, true);

        const auto plan = Kavrin::planRemoval (marks, { "/home/kavrin", owner, "" }, Kavrin::buildRules());
        const auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::consoleProgram);
        paths = plan.removedPaths().size();

        const auto start = std::chrono::steady_clock::now();
        Kavrin::runShellCommand ("exec 2>/dev/null;" + text);
        seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (seconds.begin(), seconds.end());
    std::printf ("privileged command, full plan (%zu paths), %d runs: median %.3f s, min %.3f s, max %.3f s\n", paths,
                 runs, seconds[seconds.size() / 2], seconds.front(), seconds.back());
    return 0;
}
