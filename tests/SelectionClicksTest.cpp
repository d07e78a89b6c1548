#include "PrivateDisk.h"

namespace
{
using namespace PrivateDisk;
using SelectionClicks = PrivateDisk::Test;

TEST_F (SelectionClicks, LiftSharedFilesGoOnlyWithTheLastLiftProduct)
{
    install ({ &klp2d, &klp3d, &klp2d_klp3d });
    MainContentComponent component;

    click (component, toggleOf (component, "Kavrin-Lift Pro 2D"));
    EXPECT_TRUE (deleteStatus[klp2d]);
    EXPECT_FALSE (deleteStatus[klp2d_klp3d]);

    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));
    EXPECT_TRUE (deleteStatus[klp3d]);
    EXPECT_TRUE (deleteStatus[klp2d_klp3d]);

    click (component, toggleOf (component, "Kavrin-Lift Pro 2D"));
    EXPECT_FALSE (deleteStatus[klp2d_klp3d]);
}

TEST_F (SelectionClicks, WithOneLiftGoneTheOtherTakesTheSharedFiles)
{
    install ({ &klp3d, &klp2d_klp3d });
    removePath ("/Library/Application Support/Avid/Audio/Plug-Ins/KavrinliftPro2D.aaxplugin");
    // klp2d shares its plug-in paths with klp2d_klp3d: with those on disk it counts as installed.
    for (const auto& e : klp2d)
        if (! Kavrin::isReceipt (e))
            removePath (e);

    MainContentComponent component;
    ASSERT_FALSE (installStatus[klp2d]);
    ASSERT_TRUE (installStatus[klp2d_klp3d]);

    click (component, toggleOf (component, "Kavrin-Lift Pro 3D"));
    EXPECT_TRUE (deleteStatus[klp2d_klp3d]);
}

TEST_F (SelectionClicks, FilesLeftBehindAreMarkedByAnyClick)
{
    makeFile ("/Library/Application Support/Kavrin Audio/Documentation/KavrinLiftPro-documentation.pdf");
    makeFolder ("/Applications/Kavrin Audio/Kavrin-Pak Encoder.app");
    MainContentComponent component;

    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    click (component, toggleOf (component, "Kavrin-Pak Encoder"));
    EXPECT_TRUE (deleteStatus[klp2d_klp3d]);
    EXPECT_FALSE (deleteStatus[kpksae]);
}

TEST_F (SelectionClicks, AllTicksEveryShownEnabledProductAndMarksTheSharedLists)
{
    for (const auto& named : Kavrin::namedLists())
        install ({ named.list });
    MainContentComponent component;

    click (component, component.getAllToggle());
    for (const auto& p : component.getProducts())
        EXPECT_EQ (p.toggle->getToggleState(), p.shown) << p.name;

    for (const auto* l : { &ka_all, &kps, &klp2d, &klp3d, &kpksae, &kqzsad, &preferences,
                           &klp2d_klp3d, &kps_klp3d, &kps_klp2d_klp3d, &kpksae_kqzsae_kqzsad, &obsolete })
        EXPECT_TRUE (deleteStatus[*l]) << (l->empty() ? std::string ("(empty)") : l->front());
    EXPECT_FALSE (deleteStatus[kqzsae]);
    EXPECT_FALSE (deleteStatus[templates_and_presets]);

    // Clicking one product off unticks All and clears its mark.
    click (component, toggleOf (component, "User Preferences"));
    EXPECT_FALSE (component.getAllToggle().getToggleState());
    EXPECT_FALSE (deleteStatus[ka_all]);
    EXPECT_FALSE (deleteStatus[kps_klp3d] && deleteStatus[preferences]);
    EXPECT_FALSE (deleteStatus[kpksae_kqzsae_kqzsad]);

    // Ticking it again, the last unticked one, ticks All.
    click (component, toggleOf (component, "User Preferences"));
    EXPECT_TRUE (component.getAllToggle().getToggleState());
    EXPECT_TRUE (deleteStatus[ka_all]);
}

TEST_F (SelectionClicks, WithOnlyAHiddenProductAllEndsEveryClickTicked)
{
    makeFolder ("/Applications/Kavrin Audio/Kavrin-Qz Encoder.app");
    MainContentComponent component;
    ASSERT_TRUE (component.getAllToggle().isEnabled());

    for (int i = 0; i < 2; ++i)
    {
        click (component, component.getAllToggle());
        EXPECT_TRUE (component.getAllToggle().getToggleState());
        EXPECT_TRUE (deleteStatus[ka_all]);
        EXPECT_TRUE (deleteStatus[kps_klp2d_klp3d]);
        EXPECT_FALSE (deleteStatus[kqzsae]);
    }
}
} // namespace
