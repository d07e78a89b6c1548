// One status tick (refresh of every key, then the enabled states) against a bare loop of
// access(path, F_OK) over the same on-disk entries already made absolute, on an empty disk and on a
// fully installed one. Runs only inside the private filesystem view.

#include "InstallStatus.h"
#include "MainComponent.h"
#include "Simulation.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace
{
struct Collector : benchmark::ConsoleReporter
{
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& r : runs)
            nanoseconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    }

    std::map<std::string, double> nanoseconds;
};

std::vector<std::string> onDiskPaths()
{
    std::vector<std::string> paths;
    const auto home = Kavrin::homeDirectory();
    for (const auto& [list, installed] : installStatus)
    {
        for (const auto& entry : list)
        {
            std::string path;
            if (Kavrin::expandEntry (entry, home, path))
                paths.push_back (path);
        }
    }
    return paths;
}
// The window runs as the view's ordinary account; only laying out the simulated installation is
// root's, as an installer's would be. The saved id stays root for that.
void becomeTheAccount()
{
    const char* account = std::getenv ("KAVRIN_ACCOUNT_UID");
    if (::geteuid() != 0 || account == nullptr)
        return;
    const auto uid = (uid_t) std::strtoul (account, nullptr, 10);
    if (::setresgid ((gid_t) uid, (gid_t) uid, 0) != 0 || ::setresuid (uid, uid, 0) != 0)
        std::perror ("cannot become the view's account");
}

void layOutEverythingAsRoot()
{
    const bool raised = ::geteuid() != 0 && ::setresuid (0, 0, 0) == 0 && ::setresgid (0, 0, 0) == 0;
    for (const auto& named : Kavrin::namedLists())
        Kavrin::Simulation::layOut (*named.list, false);
    if (raised)
        becomeTheAccount();
}
} // namespace

int main (int argc, char** argv)
{
    if (! Kavrin::Simulation::insideSandbox())
    {
        std::fprintf (stderr, "run this benchmark inside platform/sandbox/kavrin-sandbox\n");
        return 1;
    }

    becomeTheAccount();
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    MainContentComponent component;
    component.stopTimer(); // the benchmark drives the ticks itself

    const auto paths = onDiskPaths();
    Collector collector;

    for (const char* phase : { "empty", "installed" })
    {
        if (std::string (phase) == "installed")
            layOutEverythingAsRoot();

        benchmark::RegisterBenchmark ((std::string ("tick/") + phase).c_str(), [&] (benchmark::State& state) {
            for (auto _ : state)
                component.timerCallback();
        });
        benchmark::RegisterBenchmark ((std::string ("bare_access/") + phase).c_str(), [&] (benchmark::State& state) {
            for (auto _ : state)
            {
                int found = 0;
                for (const auto& p : paths)
                    found += ::access (p.c_str(), F_OK) == 0 ? 1 : 0;
                benchmark::DoNotOptimize (found);
            }
        });
        benchmark::RunSpecifiedBenchmarks (&collector);
        benchmark::ClearRegisteredBenchmarks();
    }

    std::printf ("\n%zu on-disk entries tested per tick\n", paths.size());
    std::printf ("%-10s %14s %16s %8s\n", "disk", "tick (us)", "bare loop (us)", "ratio");
    for (const char* phase : { "empty", "installed" })
    {
        const auto tick = collector.nanoseconds[std::string ("tick/") + phase];
        const auto bare = collector.nanoseconds[std::string ("bare_access/") + phase];
        std::printf ("%-10s %14.1f %16.1f %8.3f\n", phase, tick / 1000.0, bare / 1000.0, tick / bare);
    }
    return 0;
}
