#include "Catalogue.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
struct CatalogueTest : ::testing::Test
{
    void SetUp() override { Kavrin::restoreStartupCatalogue(); }
    void TearDown() override { Kavrin::restoreStartupCatalogue(); }
};

std::vector<std::string> asVector (const PathList& l) { return { l.begin(), l.end() }; }

TEST_F (CatalogueTest, EveryListHasItsCountAndItsReceiptsAndFilesSplitAsWritten)
{
    struct Case
    {
        const char* name;
        const PathList* list;
        std::size_t entries;
        std::size_t receipts;
    };
    const Case cases[] = {
        { "kps", &kps, 68, 7 },
        { "klp2d", &klp2d, 11, 2 },
        { "klp3d", &klp3d, 9, 0 },
        { "klp2d_klp3d", &klp2d_klp3d, 12, 2 },
        { "kps_klp3d", &kps_klp3d, 25, 8 },
        { "kps_klp2d_klp3d", &kps_klp2d_klp3d, 1, 0 },
        { "kpksae", &kpksae, 1, 0 },
        { "kqzsae", &kqzsae, 1, 0 },
        { "kqzsad", &kqzsad, 2, 1 },
        { "kpksae_kqzsae_kqzsad", &kpksae_kqzsae_kqzsad, 0, 0 },
        { "ka_all", &ka_all, 2, 1 },
        { "preferences", &preferences, 5, 0 },
        { "templates_and_presets", &templates_and_presets, 4, 0 },
        { "obsolete", &obsolete, 22, 1 },
        { "tester", &tester, 1, 0 },
    };

    std::size_t onDisk = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.list->size(), c.entries);
        const auto receipts = (std::size_t) std::count_if (c.list->begin(), c.list->end(), Kavrin::isReceipt);
        EXPECT_EQ (receipts, c.receipts);
        for (const auto& e : *c.list)
            EXPECT_TRUE (Kavrin::isReceipt (e) || e.rfind ("/", 0) == 0 || e.rfind ("~/", 0) == 0) << e;
        onDisk += c.entries - receipts;
    }
    EXPECT_EQ (onDisk, 142u);
}

TEST_F (CatalogueTest, ListsHoldTheirEntriesInOrder)
{
    const std::string avid = "/Library/Application Support/Avid/Audio/Plug-Ins/";
    const std::string support = "/Library/Application Support/Kavrin Audio/";

    EXPECT_EQ (asVector (klp2d), (std::vector<std::string> {
                                     avid + "KavrinliftPro2D.aaxplugin",
                                     "~/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst",
                                     "/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst",
                                     "~/Library/Audio/Plug-Ins/Components/KavrinliftPro2D.component",
                                     "/Library/Audio/Plug-Ins/Components/KavrinliftPro2D.component",
                                     "/Library/Application Support/Digidesign/Plug-Ins/KavrinliftPro2D.dpm",
                                     avid + "KavrinliftPro2D.dpm",
                                     "/Applications/ProTools_3PDev/Plug-Ins/KavrinliftPro2D.aaxplugin",
                                     "/Applications/ProTools_3PDev/Plug-Ins/KavrinliftPro2D.dpm",
                                     "com.kavrin-audio.pkg.KavrinLiftPro2D",
                                     "com.kavrin-audio.pkg.Kavrin-Lift_Pro_2D" }));

    // Headphone lists L1 after L6.
    const auto obs = asVector (obsolete);
    EXPECT_EQ (obs[0], support + "CompatibilityTable.xml");
    EXPECT_EQ (obs[2], "~/Library/Audio/Plug-Ins/VST/Kavrin-Headphone.vst");
    EXPECT_EQ (obs[6], "/Library/Application Support/Digidesign/Plug-Ins/Kavrin-Headphone.dpm");
    EXPECT_EQ (obs[7], avid + "Kavrin-Headphone.aaxplugin");
    EXPECT_EQ (obs[8], avid + "Kavrin-Headphone.dpm");
    EXPECT_EQ (obs[11], support + "Processors/Kavrin-Monitor-Processor.bundle");
    EXPECT_EQ (obs[12], avid + "Kavrin-Monitor.aaxplugin");
    EXPECT_EQ (obs[21], "com.kavrin-audio.pkg.Kavrin-Headphone");

    // The Bus and MixCore processors sit between L1 and L2; AuxCore stops at L5.
    const auto k = asVector (kps);
    EXPECT_EQ (k[9], avid + "Kavrin-Bus.aaxplugin");
    EXPECT_EQ (k[10], support + "Processors/Kavrin-Bus-Processor");
    EXPECT_EQ (k[11], "~/Library/Audio/Plug-Ins/VST/Kavrin-Bus.vst");
    EXPECT_EQ (k[19], avid + "Kavrin-MixCore.aaxplugin");
    EXPECT_EQ (k[20], support + "Processors/Kavrin-MixCore-Processor.bundle");
    EXPECT_EQ (k[29], avid + "Kavrin-AuxCore.aaxplugin");
    EXPECT_EQ (k[33], "/Library/Audio/Plug-Ins/Components/Kavrin-AuxCore.component");
    EXPECT_EQ (k[34], avid + "Kavrin-Decoder.aaxplugin");
    EXPECT_EQ (k[52], support + "Kavrin-ObjectSetup.app");
    EXPECT_EQ (k[57], support + "bin/Kavrin-Pak for Production Suite.app");
    EXPECT_EQ (k[60], "/tmp/Kavrin-MixCore-OEPaths.xml");
    EXPECT_EQ (k[61], "com.kavrin-audio.pkg.Kavrin-360_Production_Suite");
    EXPECT_EQ (k[67], "com.kavrin-audio.pkg.Kavrin-Pak");

    const auto shared = asVector (kps_klp3d);
    EXPECT_EQ (shared[0], support + "K360Host");
    EXPECT_EQ (shared[1], "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist");
    EXPECT_EQ (shared[2], avid + "Kavrin-Return.aaxplugin");
    EXPECT_EQ (shared[14], "/Applications/Kavrin-Settings-Launcher.app");
    EXPECT_EQ (shared[23], "/tmp/LIPC_*");
    EXPECT_EQ (shared[24], "/tmp/boost_interprocess");

    EXPECT_EQ (asVector (kps_klp2d_klp3d), std::vector<std::string> { support });
    EXPECT_EQ (asVector (tester), std::vector<std::string> { "/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist" });

    // Two lists may begin alike and still be two keys.
    EXPECT_TRUE (std::equal (klp2d.begin(), std::next (klp2d.begin(), 9), klp2d_klp3d.begin()));
    EXPECT_NE (klp2d, klp2d_klp3d);
}

TEST_F (CatalogueTest, MapsStartWithFifteenKeysInContentOrder)
{
    const PathList* all[] = { &kps, &klp2d, &klp3d, &klp2d_klp3d, &kps_klp3d, &kps_klp2d_klp3d, &kpksae,
                              &kqzsae, &kqzsad, &kpksae_kqzsae_kqzsad, &ka_all, &preferences,
                              &templates_and_presets, &obsolete, &tester };

    for (const auto* map : { &installStatus, &deleteStatus })
    {
        ASSERT_EQ (map->size(), 15u);
        EXPECT_TRUE (map->begin()->first.empty());

        std::vector<PathList> expectedOrder;
        for (const auto* l : all)
            expectedOrder.push_back (*l);
        std::sort (expectedOrder.begin(), expectedOrder.end());

        std::vector<PathList> keys;
        for (const auto& [key, value] : *map)
            keys.push_back (key);
        EXPECT_EQ (keys, expectedOrder);
    }

    for (const auto& [key, value] : installStatus)
        EXPECT_FALSE (value);
    for (const auto& [key, value] : deleteStatus)
        EXPECT_EQ (value, key == obsolete);
}

TEST_F (CatalogueTest, ProductsAreCopiedAndTheBundleAppendGivesTesterASecondKey)
{
    MainContentComponent component;

    ASSERT_EQ (tester.size(), 2u);
    EXPECT_EQ (tester.back(), component.getAppBundlePath());

    // The one-entry key stays; the first lookup of the grown list adds a sixteenth.
    const PathList oneEntry { tester.front() };
    deleteStatus[oneEntry] = true;
    EXPECT_FALSE (deleteStatus[tester]);
    EXPECT_EQ (deleteStatus.size(), 16u);
    EXPECT_TRUE (deleteStatus.at (oneEntry));

    const auto& products = component.getProducts();
    const char* names[] = { "Kavrin-360 Production Suite", "Kavrin-Lift Pro 2D", "Kavrin-Lift Pro 3D",
                            "Kavrin-Pak Encoder", "Kavrin-Qz Encoder", "Kavrin-Qz Decoder",
                            "User Preferences", "Templates and Plug-in Presets" };
    const bool shown[] = { true, true, true, true, false, true, true, false };
    const PathList* lists[] = { &kps, &klp2d, &klp3d, &kpksae, &kqzsae, &kqzsad, &preferences, &templates_and_presets };

    for (std::size_t i = 0; i < products.size(); ++i)
    {
        EXPECT_EQ (products[i].name, names[i]);
        EXPECT_EQ (products[i].shown, shown[i]);
        EXPECT_EQ (products[i].toggle->getButtonText(), names[i]);
        EXPECT_EQ (products[i].paths, *lists[i]);
        EXPECT_NE (&products[i].paths, lists[i]);
        // Hidden products' toggles exist but are never shown or listened to.
        EXPECT_EQ (products[i].toggle->getParentComponent() == &component, shown[i]);
    }

    klp3d.push_back ("/changed");
    EXPECT_NE (products[2].paths, klp3d);
}
} // namespace
