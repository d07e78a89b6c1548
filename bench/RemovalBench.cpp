// The privileged command's own duration for a full plan: every list laid out (with decoys), every
// list marked, the home's entries for the view's account, then root's shell text run as the
// console program runs it (its own session, the text from a removed file). Beside it, in the same
// run, what 200 forks of /bin/true cost here, so that a reader sees the command in forks' worth.
// Prints the medians and the spread over the runs. Runs only inside the private filesystem view,
// as root.

#include "RemovalPlan.h"
#include "RootSession.h"
#include "RootShell.h"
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
    for (const auto& list : Kavrin::catalogueLists())
        marks[list.entries] = true;
    const Kavrin::RemovalContext context { { { "/home/kavrin", owner } } };
    const auto& rules = Kavrin::buildRules();

    const auto timed = [] (const auto& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };
    const auto median = [] (std::vector<double>& values) {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    };

    std::vector<double> seconds, forks;
    std::size_t paths = 0;

    for (int i = 0; i < runs; ++i)
    {
        for (const auto& list : Kavrin::catalogueLists())
            Kavrin::Simulation::layOut (list.entries, true);

        const auto plan = Kavrin::planRemoval (marks, context, Kavrin::lookAtDisk ({ "/home/kavrin" }, {}, rules), rules);
        const auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::consoleProgram);
        paths = plan.removedPaths().size();

        seconds.push_back (timed ([&] { Kavrin::runInRootSession (text); }));
        forks.push_back (timed ([] {
            Kavrin::runShellCommand ("i=0; while [ $i -lt 200 ]; do /bin/true; i=$((i + 1)); done");
        }));
    }

    const auto command = median (seconds), twoHundred = median (forks);
    std::printf ("privileged command, full plan (%zu paths), %d runs: median %.3f s, min %.3f s, max %.3f s\n", paths,
                 runs, command, seconds.front(), seconds.back());
    std::printf ("200 forks of /bin/true in the same runs: median %.3f s; the command costs %.0f forks' worth\n", twoHundred,
                 200 * command / twoHundred);
    return 0;
}
