#include "Simulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
// These tests create and delete catalogue paths: never against the real disk.
struct SandboxGuard : ::testing::Environment
{
    void SetUp() override
    {
        if (! Kavrin::Simulation::insideSandbox())
        {
            std::cerr << "These tests run only inside platform/sandbox/kavrin-sandbox.\n";
            std::exit (1);
        }
    }
};

[[maybe_unused]] auto* const guard = ::testing::AddGlobalTestEnvironment (new SandboxGuard);
} // namespace
