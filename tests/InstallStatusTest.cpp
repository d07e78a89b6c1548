#include "PrivateDisk.h"

#include <unistd.h>

namespace
{
using namespace PrivateDisk;

struct StatusCase
{
    const char* what;
    std::vector<std::string> files, folders;
    std::vector<const char*> enabledProducts;
    bool allAndUninstallEnabled;
    std::vector<const PathList*> installedLists;
    std::vector<const PathList*> notInstalledLists;
};

using StatusOnDisk = PrivateDisk::Test;

struct InstallStatusTest : PrivateDisk::Test, ::testing::WithParamInterface<StatusCase>
{};

TEST_P (InstallStatusTest, TogglesFollowWhatIsOnDisk)
{
    const auto& c = GetParam();
    for (const auto& f : c.files)
        makeFile (f);
    for (const auto& f : c.folders)
        makeFolder (f);

    MainContentComponent component;

    for (const auto& p : component.getProducts())
    {
        if (! p.shown)
            continue;
        const bool expected = std::find_if (c.enabledProducts.begin(), c.enabledProducts.end(),
                                            [&] (const char* n) { return p.name == n; })
                              != c.enabledProducts.end();
        EXPECT_EQ (p.toggle->isEnabled(), expected) << p.name;
    }
    EXPECT_EQ (component.getAllToggle().isEnabled(), c.allAndUninstallEnabled);
    EXPECT_EQ (component.getUninstallButton().isEnabled(), c.allAndUninstallEnabled);

    for (const auto* l : c.installedLists)
        EXPECT_TRUE (installStatus[*l]) << l->front();
    for (const auto* l : c.notInstalledLists)
        EXPECT_FALSE (installStatus[*l]) << (l->empty() ? std::string ("(empty list)") : l->front());
}

const std::string support = "/Library/Application Support/Kavrin Audio";

INSTANTIATE_TEST_SUITE_P (Cases, InstallStatusTest, ::testing::Values (StatusCase { "nothing", {}, {}, {}, false, {}, { &kps, &kps_klp3d, &kpksae_kqzsae_kqzsad } }, StatusCase { "only the hidden encoder", {}, { "/Applications/Kavrin Audio/Kavrin-Qz Encoder.app" }, {}, true, { &kqzsae }, {} }, StatusCase { "only the hidden presets, in the home", {}, { "~/Documents/Pro Tools/Track Presets/Kavrin-360" }, {}, true, { &templates_and_presets }, {} }, StatusCase { "only files of earlier releases", { support + "/VersionInfo.xml" }, {}, {}, false, { &obsolete }, {} }, StatusCase { "only the empty applications folder", {}, { "/Applications/Kavrin Audio" }, {}, false, { &ka_all }, {} }, StatusCase { "a stranger's boost folder", {}, { "/tmp/boost_interprocess" }, {}, false, { &kps_klp3d }, { &kps } }, StatusCase { "the support folder, named with a trailing slash", {}, { support }, {}, false, { &kps_klp2d_klp3d }, {} }, StatusCase { "the literal LIPC name", { "/tmp/LIPC_*" }, {}, {}, false, { &kps_klp3d }, {} }, StatusCase { "an LIPC file the wildcard would match", { "/tmp/LIPC_123" }, {}, {}, false, {}, { &kps_klp3d } }, StatusCase { "a plug-in in the user's home", {}, { "~/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst" }, { "Kavrin-Lift Pro 2D" }, true, { &klp2d, &klp2d_klp3d }, { &klp3d } }, StatusCase { "the decoder and the preferences", { "~/Library/Application Support/Kavrin Audio/Kavrin-Lift Pro.xml" }, { "/Applications/Kavrin Audio/Kavrin-Qz Decoder.app" }, { "Kavrin-Qz Decoder", "User Preferences" }, true, { &kqzsad, &preferences, &ka_all }, {} }), [] (const auto& testCase) { return std::to_string (testCase.index); });

// A folder of a product's own counts for it only while it holds nothing of another product's: kept
// for that product's entries, it no longer makes its own product installed.
struct HeldCase
{
    const char* what;
    std::vector<std::string> files, folders;
    std::vector<const PathList*> installed, notInstalled;
    std::vector<const char*> enabledProducts;
};

struct FolderHeldForOthers : PrivateDisk::Test, ::testing::WithParamInterface<HeldCase>
{};

TEST_P (FolderHeldForOthers, CountsOnlyForTheProductsWhoseEntriesItHolds)
{
    const auto& c = GetParam();
    for (const auto& f : c.files)
        makeFile (f);
    for (const auto& f : c.folders)
        makeFolder (f);

    const auto home = Kavrin::homeDirectory();
    for (const auto* l : c.installed)
        EXPECT_TRUE (Kavrin::countsAsInstalled (*l, home, Kavrin::LiveDisk())) << l->front();
    for (const auto* l : c.notInstalled)
        EXPECT_FALSE (Kavrin::countsAsInstalled (*l, home, Kavrin::LiveDisk())) << l->front();

    // The window's rows follow the same rule.
    MainContentComponent component;
    for (const auto& p : component.getProducts())
    {
        if (! p.shown)
            continue;
        const bool expected = std::find_if (c.enabledProducts.begin(), c.enabledProducts.end(), [&] (const char* n) { return p.name == n; })
                              != c.enabledProducts.end();
        EXPECT_EQ (p.toggle->isEnabled(), expected) << p.name;
    }
}

const std::string processors = support + "/Processors";

// clang-format off
INSTANTIATE_TEST_SUITE_P (Layouts, FolderHeldForOthers, ::testing::Values (
    HeldCase { "processors_holding_only_lift_3ds_shared_bundle", {}, { processors + "/Kavrin-Settings-Processor.bundle" },
               { &kps_klp3d }, { &kps }, {} },
    HeldCase { "processors_holding_only_an_earlier_releases_bundle", {}, { processors + "/Kavrin-Monitor-Processor.bundle" },
               { &kps, &obsolete }, {}, { "Kavrin-360 Production Suite" } },
    HeldCase { "processors_holding_one_of_the_suites_own", { processors + "/Kavrin-Bus-Processor" }, {},
               { &kps }, {}, { "Kavrin-360 Production Suite" } },
    HeldCase { "processors_holding_the_suites_own_and_lift_3ds", { processors + "/Kavrin-Bus-Processor" }, { processors + "/Kavrin-Settings-Processor.bundle" },
               { &kps, &kps_klp3d }, {}, { "Kavrin-360 Production Suite" } },
    HeldCase { "the_support_folder_holding_only_the_preferences_file", { support + "/Kavrin-Settings.xml" }, {},
               { &preferences }, { &kps_klp2d_klp3d }, { "User Preferences" } },
    HeldCase { "the_support_folder_holding_the_lifts_shared_documentation", { support + "/Documentation/KavrinLiftPro-documentation.pdf" }, {},
               { &kps_klp2d_klp3d, &klp2d_klp3d }, {}, {} },
    HeldCase { "lift_3ds_bundle_in_processors_and_a_plug_in_of_the_suite", {}, { processors + "/Kavrin-Settings-Processor.bundle", "/Library/Audio/Plug-Ins/VST/Kavrin-Panner.vst" },
               { &kps, &kps_klp3d }, {}, { "Kavrin-360 Production Suite" } }),
    [] (const auto& testCase) { return std::string (testCase.param.what); });
// clang-format on

TEST_F (StatusOnDisk, DanglingLinksAndReceiptsDoNotCountAsInstalled)
{
    makeFolder ("/Applications/Kavrin Audio");
    {
        AsRoot admin;
        ASSERT_EQ (::symlink ("/nowhere", "/Applications/Kavrin Audio/Kavrin-Pak Encoder.app"), 0);
    }

    // A list made only of receipts is never tested on disk.
    installStatus[PathList { "com.kavrin-audio.pkg.Kavrin-Pak" }] = false;

    MainContentComponent component;
    EXPECT_FALSE (installStatus[kpksae]);
    EXPECT_FALSE (installStatus[PathList { "com.kavrin-audio.pkg.Kavrin-Pak" }]);
    EXPECT_FALSE (toggleOf (component, "Kavrin-Pak Encoder").isEnabled());
}

TEST_F (StatusOnDisk, TheTimerFollowsFilesThatComeAndGoAndKeepsTheTick)
{
    MainContentComponent component;
    auto& encoder = toggleOf (component, "Kavrin-Pak Encoder");
    EXPECT_FALSE (encoder.isEnabled());

    makeFolder ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_TRUE (encoder.isEnabled());
    EXPECT_TRUE (component.getUninstallButton().isEnabled());

    click (component, encoder);
    ASSERT_TRUE (encoder.getToggleState());

    removePath ("/Applications/Kavrin Audio");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FALSE (encoder.isEnabled());
    EXPECT_TRUE (encoder.getToggleState());
    EXPECT_FALSE (component.getUninstallButton().isEnabled());
}
} // namespace
