// The pass estimates of the blended terrain's three packings and the choice among them.
#include "render/dx/pipelines/terrain_packing.h"

#include <gtest/gtest.h>

namespace
{
TEST(TerrainPacking, EstimatesAndChoiceFollowTheStageCount)
{
    constexpr int X = TERRAIN_IMPOSSIBLE_PASSES;
    const struct
    {
        int stages, normal, caustic;
        bool fog;
        int p0, p1, p2, packing;
    } cases[] = {
        {4, 3, 0, true, 3, 4, 4, 0},  // one pair and the colour map a pass
        {8, 8, 0, false, 3, 3, 3, 0}, // a tie keeps the lower packing
        {8, 6, 2, false, 3, 4, 5, 0}, // caustic pairs leave room for one normal pair
        {4, 8, 0, false, 8, 5, 5, 1},  {2, 8, 0, false, X, 9, 9, 1}, // packing 0 needs three stages
        {2, 6, 2, false, X, X, 10, 2}, {3, 0, 2, false, X, 2, 3, 1},
        {8, 0, 0, true, 0, 0, 0, 0}, // nothing to draw
    };
    for (const auto& c : cases)
    {
        const tTerrainPacking packing = ChooseTerrainPacking(c.stages, c.normal, c.caustic, c.fog);
        EXPECT_EQ(packing.estimate[0], c.p0) << c.stages << " " << c.normal << " " << c.caustic;
        EXPECT_EQ(packing.estimate[1], c.p1) << c.stages << " " << c.normal << " " << c.caustic;
        EXPECT_EQ(packing.estimate[2], c.p2) << c.stages << " " << c.normal << " " << c.caustic;
        EXPECT_EQ(packing.packing, c.packing) << c.stages << " " << c.normal << " " << c.caustic;
    }
}
} // namespace
