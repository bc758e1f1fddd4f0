// Box corners and transformed boxes.
#include "quorblet/model_box.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectBox(const tAABB& box, const tAABB& expected)
{
    EXPECT_NEAR(box.min.x, expected.min.x, 1e-5f);
    EXPECT_NEAR(box.min.y, expected.min.y, 1e-5f);
    EXPECT_NEAR(box.min.z, expected.min.z, 1e-5f);
    EXPECT_NEAR(box.max.x, expected.max.x, 1e-5f);
    EXPECT_NEAR(box.max.y, expected.max.y, 1e-5f);
    EXPECT_NEAR(box.max.z, expected.max.z, 1e-5f);
}
} // namespace

TEST(ModelBox, CornersAreNumberedTopFaceFirst)
{
    // The corners go in swapped, min at (4, 5, 6) and max at (1, 2, 3), so NormalizeAABB has to
    // exchange the two on each axis before the box is usable.
    tAABB box(4, 5, 6, 1, 2, 3);
    NormalizeAABB(box);
    ExpectBox(box, tAABB(1, 2, 3, 4, 5, 6));
    tVect3 corners[8];
    AABB2OOBB(box, corners);
    // Corners 0 to 3 lie at max y (5) and 4 to 7 repeat the same x and z at min y (2).
    const float expected[8][3] = {{4, 5, 6}, {1, 5, 6}, {1, 5, 3}, {4, 5, 3},
                                  {4, 2, 6}, {1, 2, 6}, {1, 2, 3}, {4, 2, 3}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(corners[i].x, expected[i][0]) << i;
        EXPECT_EQ(corners[i].y, expected[i][1]) << i;
        EXPECT_EQ(corners[i].z, expected[i][2]) << i;
    }
    tAABB back;
    OOBB2AABB(corners, back);
    ExpectBox(back, box);
}

TEST(ModelBox, TransformedBoxEnclosesTheTransformedCorners)
{
    // A quarter turn about y, then a move.
    const m4x4 matrix(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 20, 30, 1);
    const tAABB box(-1, -2, -3, 1, 2, 5);
    tAABB projected, fromCorners, viaCorners;
    TransformAABB(box, matrix, projected);
    tVect3 corners[8];
    AABB2OOBB(box, corners, matrix);
    OOBB2AABB(corners, fromCorners);
    AABB2OOBB(box, corners);
    OOBB2AABB(corners, viaCorners, matrix);
    ExpectBox(projected, fromCorners);
    ExpectBox(viaCorners, fromCorners);
    // Points multiply as row vectors, so x, y, z becomes z + 10, y + 20, 30 - x. The z range -3 to
    // 5 thus gives x from 7 to 15.
    ExpectBox(projected, tAABB(7, 18, 29, 15, 22, 31));
    float lo, hi;
    ProjectAABBOnAxis(box, tVect3(1, -1, 0), lo, hi);
    // The projection is x - y: -1 - 2 = -3 at the low end and 1 + 2 = 3 at the high end.
    EXPECT_FLOAT_EQ(lo, -3.0f);
    EXPECT_FLOAT_EQ(hi, 3.0f);
}
