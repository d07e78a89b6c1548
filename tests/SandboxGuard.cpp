#include "PrivateDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
// These tests create and delete catalogue paths: never against the real disk. Inside the view they
// run as its ordinary account, as the window does; fixtures cross to root as an installer would.
struct SandboxGuard : ::testing::Environment
{
    void SetUp() override
    {
        if (! Kavrin::Simulation::insideSandbox())
        {
            std::cerr << "These tests run only inside platform/sandbox/kavrin-sandbox.\n";
            std::exit (1);
        }

        PrivateDisk::becomeTheAccount();
    }

    void TearDown() override { PrivateDisk::leaveTheAccount(); }
};

[[maybe_unused]] auto* const guard = ::testing::AddGlobalTestEnvironment (new SandboxGuard);
} // namespace
