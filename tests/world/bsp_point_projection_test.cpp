// Projecting points onto world surfaces: flat ones along their plane's axis, curved ones onto
// their triangles, and outside them onto the nearest edge when asked.
#include "level_fixture.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class BspPointProjection : public test::BuiltLevelTest<LOAD_GEOMETRY>
{
protected:
    // A floor quad of room A: normal +y at y = 0.
    int Floor() const
    {
        for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
        {
            const tSurfaceBsp& surf = tree.Level().surfs[s];
            if (tree.Level().planes[surf.plane].normal.y == 1.0f && surf.bound.max.x <= 10.0f &&
                surf.bound.max.z <= 10.0f)
                return static_cast<int>(s);
        }
        return -1;
    }
};

TEST_F(BspPointProjection, FlatSurfacesTakeThePointOntoTheirPlane)
{
    for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
    {
        const _tPlane& plane = tree.GetSurfPlane(static_cast<int>(s));
        const tVect3 p{3.25f, 1.5f, 2.75f};
        tVect3 out, normal;
        ASSERT_EQ(1, tree.PointProjOnSurf(static_cast<int>(s), p, out, &normal, 0));
        EXPECT_NEAR(plane.d, Dot(plane.normal, out), 1e-4f);
        const int a = plane.axis % 3;
        EXPECT_EQ(p[(a + 1) % 3], out[(a + 1) % 3]);
        EXPECT_EQ(p[(a + 2) % 3], out[(a + 2) % 3]);
        EXPECT_EQ(plane.normal.y, normal.y);
    }
    tVect3 out;
    EXPECT_EQ(0, tree.PointProjOnSurf(-1, {0, 0, 0}, out, nullptr, 1));
}

TEST_F(BspPointProjection, CurvedSurfacesUseTheirTrianglesAndTheNearestEdge)
{
    const int floor = Floor();
    ASSERT_GE(floor, 0);
    tBspLevel& level = tree.EditLevel();
    tSurfaceBsp& surf = level.surfs[floor];
    surf.flags |= 0x40;
    tVXBsp* verts = level.surfVerts.data() + level.surfVertStarts[floor];
    verts[2].pos.y = 1.0f; // lifts one corner: the quad's two triangles no longer share a plane
    verts[2].nor = {0, 0, 0};
    const tAABB b = surf.bound;
    const tVect3 inside{(b.min.x + b.max.x) * 0.5f + 0.25f, 5.0f, (b.min.z + b.max.z) * 0.5f + 0.1f};
    tVect3 out, normal;
    ASSERT_EQ(1, tree.PointProjOnSurf(floor, inside, out, &normal, 0));
    EXPECT_EQ(inside.x, out.x);
    EXPECT_EQ(inside.z, out.z);
    EXPECT_GT(out.y, 0.0f);
    EXPECT_LT(out.y, 1.0f);
    EXPECT_NEAR(1.0f, Dot(normal, normal), 1e-5f);
    const tVect3 outside{b.max.x + 3.0f, 5.0f, (b.min.z + b.max.z) * 0.5f};
    EXPECT_EQ(0, tree.PointProjOnSurf(floor, outside, out, &normal, 0));
    ASSERT_EQ(1, tree.PointProjOnSurf(floor, outside, out, &normal, 1));
    EXPECT_FLOAT_EQ(b.max.x, out.x) << "the foot on the nearest edge";
    EXPECT_EQ(outside.z, out.z);
}
} // namespace
