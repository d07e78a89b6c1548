#include "RemovalSelection.h"

#include <gtest/gtest.h>

namespace
{
// The shared rule for klp2d_klp3d, owned by Lift Pro 2D (product 1) and Lift Pro 3D (product 2).
struct SharedCase
{
    const char* what;
    bool installed2d, ticked2d, installed3d, ticked3d, sharedInstalled, all;
    bool marked;
};

struct SharedRuleTest : ::testing::TestWithParam<SharedCase>
{
    void SetUp() override { Kavrin::restoreStartupCatalogue(); }
    void TearDown() override { Kavrin::restoreStartupCatalogue(); }
};

TEST_P (SharedRuleTest, SharedListGoesWithTheLastOfItsProducts)
{
    const auto& c = GetParam();
    StatusMap installed = installStatus;
    installed[klp2d] = c.installed2d;
    installed[klp3d] = c.installed3d;
    installed[klp2d_klp3d] = c.sharedInstalled;

    Kavrin::ProductStates products;
    for (std::size_t i = 0; i < products.size(); ++i)
        products[i] = { Kavrin::catalogueProducts()[i].paths, Kavrin::catalogueProducts()[i].shown, true, false };
    products[1].ticked = c.ticked2d;
    products[2].ticked = c.ticked3d;

    StatusMap marks = deleteStatus;
    Kavrin::writeRemovalMarks (c.all, products, installed, marks);

    EXPECT_EQ (marks[klp2d_klp3d], c.marked);
    EXPECT_EQ (marks[klp2d], c.ticked2d);
    EXPECT_EQ (marks[klp3d], c.ticked3d);
    EXPECT_EQ (marks[ka_all], c.all);
    EXPECT_TRUE (marks[obsolete]);
    EXPECT_EQ (marks[kpksae_kqzsae_kqzsad], c.all) << "the empty list goes only with All";
}

INSTANTIATE_TEST_SUITE_P (Cases, SharedRuleTest, ::testing::Values (
                                                     //          what                                  2D inst tick  3D inst tick  shared All  marked
                                                     SharedCase { "one of two installed products", true, true, true, false, true, false, false }, SharedCase { "both installed products", true, true, true, true, true, false, true }, SharedCase { "the last installed product", false, false, true, true, true, false, true }, SharedCase { "left behind, nothing ticked", false, false, false, false, true, false, true }, SharedCase { "gone already, nothing ticked", false, false, false, false, false, false, false }, SharedCase { "a vanished product still ticked", false, true, true, true, true, false, false }, SharedCase { "installed but unticked blocks", true, false, false, false, true, false, false }, SharedCase { "All overrides the rule", true, true, true, false, true, true, true }),
                          [] (const auto& testCase) { return std::to_string (testCase.index); });

TEST (AllToggleRule, AllFollowsTheShownEnabledProducts)
{
    Kavrin::ProductStates products {};
    for (std::size_t i = 0; i < products.size(); ++i)
        products[i] = { Kavrin::catalogueProducts()[i].paths, Kavrin::catalogueProducts()[i].shown, true, true };

    EXPECT_TRUE (Kavrin::allShouldBeTicked (products));

    products[4].ticked = false; // hidden: does not count
    products[0].enabled = false;
    products[0].ticked = false; // disabled: does not count
    EXPECT_TRUE (Kavrin::allShouldBeTicked (products));

    products[6].ticked = false;
    EXPECT_FALSE (Kavrin::allShouldBeTicked (products));

    for (auto& p : products)
        p.enabled = false;
    EXPECT_TRUE (Kavrin::allShouldBeTicked (products)) << "with no product to tick, All is ticked";
}
} // namespace
