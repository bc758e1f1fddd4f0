// A body's shape bound, which the pair pass filters with: it reaches every corner of the box by the
// same skin on every side, however the box is turned.
#include "objphys/phys_shape_pair.h"

#include "quorblet/physics_object.h"
#include "quorblet/physics_object_level.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
tVect3 RandomUnit(std::mt19937& random)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    return Unit(tVect3{n(random), n(random), n(random)});
}

tGeometricObject TurnedBox(std::mt19937& random, float hx, float hy, float hz)
{
    tGeometricObject shape;
    shape.kind = PHYS_GEOM_BOX;
    MakeBox(hx, hy, hz, shape.box);
    const tVect3 x = RandomUnit(random);
    const tVect3 y = Unit(Cross(x, RandomUnit(random)));
    shape.box.axis[0] = x;
    shape.box.axis[1] = y;
    shape.box.axis[2] = Cross(x, y);
    std::uniform_real_distribution<float> at(-50.0f, 50.0f);
    shape.box.center = tVect3{at(random), at(random), at(random)};
    return shape;
}
} // namespace

TEST(ShapeBound, ReachesTheTurnedBoxsCornersByOneSkin)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> half(0.05f, 3.0f);
    // The skin as an upright box shows it.
    tGeometricObject upright;
    upright.kind = PHYS_GEOM_BOX;
    MakeBox(1, 1, 1, upright.box);
    const float skin = PhysShapeBound(upright).max.x - 1.0f;
    ASSERT_GT(skin, 0.0f);
    for (int i = 0; i < 200; ++i)
    {
        // Now and then a flat box written with a negative half size, which counts as 0.
        const float hz = i % 10 == 0 ? -0.5f : half(random);
        const tGeometricObject shape = TurnedBox(random, half(random), half(random), hz);
        const tAABB corners = BoxCornerBound(PhysShapeBox(shape));
        const tAABB bound = PhysShapeBound(shape);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(corners.min[k] - bound.min[k], skin, 1e-4f) << "box " << i << " axis " << k;
            EXPECT_NEAR(bound.max[k] - corners.max[k], skin, 1e-4f) << "box " << i << " axis " << k;
        }
    }
}
