// The one conductor, from a request to a result, with the whole world stood in for: the disk before
// and after as tables, root's shell as a fixed answer. What both front ends rely on: which lists a
// named product takes, what stays and why, that a cancel asks nothing more of the disk, and which
// ticks the window keeps for another try.

#include "DiskTable.h"
#include "Removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Id = Kavrin::ListId;
const std::string support = "/Library/Application Support/Kavrin Audio/";
const std::string busProcessor = support + "Processors/Kavrin-Bus-Processor";
const std::string liftPro2D = "/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro2D.aaxplugin";
const std::string liftPro3D = "/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro.aaxplugin";

// Every step ok and the end line: the step numbers past the plan's own are not read.
std::string allStepsOk()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "kavrin-step " + std::to_string (i) + " ok\n";
    return text + "kavrin-end\n";
}

struct StandIn final : Kavrin::DiskReader, Kavrin::RootExecutor
{
    Kavrin::DiskSnapshot before, after;
    std::string answer = allStepsOk();
    Kavrin::RemovalCheck check;
    std::vector<std::string> texts;
    int looks = 0, checks = 0;

    Kavrin::RootShell executor = Kavrin::RootShell::consoleProgram;

    Kavrin::RootShell shell() const override { return executor; }
    Kavrin::RootAnswer runAsRoot (const std::string& text) override
    {
        texts.push_back (text);
        return { answer, 0 };
    }
    Kavrin::DiskSnapshot look (const Kavrin::DiskQuery&, const Kavrin::PlatformRules&) override
    {
        return looks++ == 0 ? before : after;
    }
    Kavrin::RemovalCheck checkAfter (const Kavrin::RemovalPlan&) override
    {
        ++checks;
        return check;
    }
};

struct Conductor : ::testing::TestWithParam<const Kavrin::PlatformRules*>
{
    Kavrin::RemovalRequest named (std::initializer_list<std::size_t> products) const
    {
        Kavrin::RemovalRequest request;
        for (const auto p : products)
            request.choice.chosen[p] = true;
        request.homes = { { "/Users/ann", 501 } };
        request.rules = GetParam();
        request.catalogue = &Kavrin::suiteCatalogue();
        return request;
    }

    Kavrin::RemovalRequest ticked (std::initializer_list<Id> lists, std::vector<bool> ticks) const
    {
        Kavrin::RemovalRequest request;
        StatusMap marks;
        for (const auto& list : Kavrin::catalogueLists())
            marks[list.entries] = std::find (lists.begin(), lists.end(), list.id) != lists.end();
        request.marks = marks;
        request.ticked = std::move (ticks);
        request.homes = { { "/Users/ann", 501 } };
        request.rules = GetParam();
        request.catalogue = &Kavrin::suiteCatalogue();
        return request;
    }
};

INSTANTIATE_TEST_SUITE_P (Rules, Conductor, ::testing::Values (&Kavrin::linuxRules(), &Kavrin::macRules()),
                          [] (const auto& rules) { return std::string (rules.param->name); });

bool marked (const Kavrin::Preparation& prepared, Id id)
{
    return prepared.marks[(std::size_t) id];
}

TEST_P (Conductor, ANamedProductGoesWithTheSharedListsNoOtherInstalledProductHas)
{
    StandIn system;
    system.before = DiskTable::diskOf ({ liftPro2D + "/", liftPro3D + "/" });
    const auto removal = Kavrin::carryOutRemoval (named ({ 1 }), system, system);
    const auto& prepared = removal.prepared;

    EXPECT_TRUE (marked (prepared, Id::klp2d));
    EXPECT_FALSE (marked (prepared, Id::klp3d));
    EXPECT_FALSE (marked (prepared, Id::klp2d_klp3d)) << "the Lift Pro 3D is installed and has it";
    ASSERT_EQ (prepared.keptLists.size(), 2u);
    EXPECT_EQ (prepared.keptLists[0].list, "klp2d_klp3d");
    EXPECT_EQ (prepared.keptLists[0].product, "Kavrin-Lift Pro 3D");
    EXPECT_EQ (prepared.keptLists[0].entry, liftPro3D);

    ASSERT_EQ (system.texts.size(), 1u) << "root's shell runs once";
    EXPECT_NE (system.texts[0].find ("KavrinliftPro2D.aaxplugin"), std::string::npos);
    EXPECT_EQ (system.texts[0].find ("KavrinliftPro.aaxplugin"), std::string::npos) << "the other product's plug-in stays";
    ASSERT_TRUE (removal.result.has_value());
    EXPECT_TRUE (removal.result->ranToEnd());
    EXPECT_EQ (system.checks, 1);
}

TEST_P (Conductor, NothingOfTheNamedProductsLeftMeansNoRootShellAtAll)
{
    StandIn system; // an empty disk; the Pak Encoder has no receipt either
    const auto removal = Kavrin::carryOutRemoval (named ({ 3 }), system, system);

    EXPECT_TRUE (removal.prepared.namedNotInstalled);
    EXPECT_TRUE (removal.prepared.nothingToDo);
    EXPECT_TRUE (system.texts.empty());
    EXPECT_FALSE (removal.result.has_value());
}

// "all" takes every list, receipts included, whatever the disk holds: a run cut short leaves
// receipts of products whose files went, and the same command must forget them.
TEST_P (Conductor, AllOnAnEmptyDiskStillTakesEveryListAndForgetsEveryReceipt)
{
    StandIn system; // nothing of the suite on disk
    auto request = named ({});
    request.choice.all = true;
    const auto removal = Kavrin::carryOutRemoval (request, system, system);

    for (const auto& list : Kavrin::catalogueLists())
        EXPECT_TRUE (marked (removal.prepared, list.id)) << list.name;
    std::vector<std::string> receipts;
    for (const auto& list : Kavrin::catalogueLists())
        for (const auto& entry : list.entries)
            if (Kavrin::isReceipt (entry) && std::find (receipts.begin(), receipts.end(), entry) == receipts.end())
                receipts.push_back (entry);
    auto planned = removal.prepared.plan.receipts();
    std::sort (planned.begin(), planned.end());
    planned.erase (std::unique (planned.begin(), planned.end()), planned.end());
    std::sort (receipts.begin(), receipts.end());
    EXPECT_EQ (planned, receipts);
    EXPECT_FALSE (removal.prepared.nothingToDo);
    EXPECT_EQ (system.texts.size(), 1u);
}

TEST_P (Conductor, WithOnlyReceiptsLeftOnlyTheReceiptsAreForgottenAndSaidSo)
{
    StandIn system; // the Qz Decoder's application is gone, its receipt maybe not
    const auto removal = Kavrin::carryOutRemoval (named ({ 5 }), system, system);

    EXPECT_TRUE (removal.prepared.namedNotInstalled);
    EXPECT_EQ (removal.prepared.plan.receipts(), std::vector<std::string> { "com.kavrin-audio.pkg.Kavrin-Qz-Decoder" });
    EXPECT_TRUE (removal.prepared.plan.removedPaths().empty());
    EXPECT_EQ (removal.forgotReceiptsOf, std::vector<std::string> { "Kavrin-Qz Decoder" });
}

// The window's one privileged text ends by appending its line to the log: the ticked products' short
// names, each path that was there with the steps that name it, and nothing of what was absent; the
// console program's text has no such part, as it writes its own line.
TEST_P (Conductor, OnlyTheWindowsRootTextAppendsItsOwnLogLine)
{
    const std::vector<bool> ticks { true, false, true, false, false, false, false, false };
    StandIn window;
    window.executor = Kavrin::RootShell::runnerScript;
    window.before = DiskTable::diskOf ({ busProcessor, liftPro3D + "/" });
    const auto request = ticked ({ Id::kps, Id::klp3d }, ticks);
    const auto removal = Kavrin::carryOutRemoval (request, window, window);

    const auto log = Kavrin::windowLogFor (request, removal.prepared);
    EXPECT_EQ (log.arguments, (std::vector<std::string> { "window", "kps", "klp3d" }));
    std::vector<std::string> present;
    for (const auto& entry : log.present)
    {
        present.push_back (entry.path);
        for (const auto step : entry.steps)
        {
            const auto& paths = removal.prepared.plan.steps.at (step).paths;
            EXPECT_NE (std::find (paths.begin(), paths.end(), entry.path), paths.end()) << entry.path << " in step " << step;
        }
        EXPECT_FALSE (entry.steps.empty()) << entry.path;
    }
    for (const auto& planned : removal.prepared.planned)
        EXPECT_EQ (std::count (present.begin(), present.end(), planned.path), planned.present ? 1 : 0) << planned.path;
    for (const auto& there : { busProcessor, liftPro3D })
        EXPECT_NE (std::find (present.begin(), present.end(), there), present.end()) << there;
    ASSERT_EQ (window.texts.size(), 1u);
    EXPECT_NE (window.texts[0].find ("\nlog_line \""), std::string::npos);
    EXPECT_NE (window.texts[0].find ("\\\"window\\\",\\\"kps\\\",\\\"klp3d\\\""), std::string::npos) << "the arguments, quoted for the shell";

    StandIn console;
    console.before = window.before;
    Kavrin::carryOutRemoval (request, console, console);
    ASSERT_EQ (console.texts.size(), 1u);
    EXPECT_EQ (console.texts[0].find ("\nlog_line \""), std::string::npos) << "the function is there, never called";
}

TEST_P (Conductor, ACancelOfThePromptAsksNothingMoreOfTheDiskAndKeepsEveryTick)
{
    StandIn system;
    system.executor = Kavrin::RootShell::runnerScript;
    system.before = DiskTable::diskOf ({ busProcessor });
    system.answer = "0:0: execution error: User canceled. (-128)\n";
    const std::vector<bool> ticks { true, false, false, false, false, false, false, false };
    const auto removal = Kavrin::carryOutRemoval (ticked ({ Id::kps }, ticks), system, system);

    EXPECT_EQ (system.checks, 0);
    EXPECT_EQ (system.looks, 1);
    EXPECT_EQ (removal.retry, ticks);

    // Root's own shell has no prompt to cancel: whatever its last line says, the disk decides.
    StandIn console;
    console.before = system.before;
    console.answer = system.answer;
    console.check.remaining = { busProcessor };
    const auto run = Kavrin::carryOutRemoval (ticked ({ Id::kps }, ticks), console, console);
    EXPECT_EQ (console.checks, 1);
    ASSERT_TRUE (run.result.has_value());
    EXPECT_EQ (run.result->check.remaining, std::vector<std::string> { busProcessor });
}

TEST_P (Conductor, OnlyATickedProductWithSomethingLeftStaysTicked)
{
    StandIn system;
    system.before = DiskTable::diskOf ({ busProcessor, liftPro2D + "/" });
    system.after = DiskTable::diskOf ({ busProcessor });
    system.check.remaining = { busProcessor };
    const std::vector<bool> ticks { true, true, false, false, false, false, false, false };
    const auto removal = Kavrin::carryOutRemoval (ticked ({ Id::kps, Id::klp2d }, ticks), system, system);

    EXPECT_EQ (system.checks, 1);
    EXPECT_EQ (removal.retry, (std::vector<bool> { true, false, false, false, false, false, false, false }));
    ASSERT_TRUE (removal.result.has_value());
    EXPECT_EQ (removal.result->check.remaining, std::vector<std::string> { busProcessor });
}
} // namespace
