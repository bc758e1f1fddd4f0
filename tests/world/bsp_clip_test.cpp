// Convex polygon clipping: what is kept behind the plane, in order, and never past the capacity.
#include "quorblet/bsp_clip.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The plane x = d facing +x, so clipping keeps the points with x <= d.
_tPlane PlaneX(float d)
{
    _tPlane plane{};
    plane.normal = {1, 0, 0};
    plane.d = d;
    return plane;
}

std::vector<tVect3> Clip(const std::vector<tVect3>& in, float d, int capacity = 16)
{
    // The buffer is exactly as large as the capacity passed on, then cut to the returned count, so
    // the size of the result is the clipper's own answer.
    std::vector<tVect3> out(static_cast<size_t>(capacity));
    const int n = ClipPolyByPlane(in.data(), static_cast<int>(in.size()), PlaneX(d), out.data(), capacity);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Exact and order-sensitive: the same polygon starting at another vertex does not count as equal.
bool Same(const std::vector<tVect3>& a, const std::vector<tVect3>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

const std::vector<tVect3> kTriangle = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
const std::vector<tVect3> kSquare = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};

TEST(BspClip, KeepsThePartOnOrBehindThePlaneInOrder)
{
    EXPECT_TRUE(Clip(kTriangle, 0.5f).empty()) << "wholly in front";
    EXPECT_TRUE(Same(kTriangle, Clip(kTriangle, 2.0f))) << "behind or on the plane";
    EXPECT_TRUE(Same({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}, Clip(kSquare, 1.0f)));
    const std::vector<tVect3> touching = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    EXPECT_TRUE(Same({{1, 0, 0}}, Clip(touching, 1.0f))) << "a vertex on the plane, the rest in front";
    const std::vector<tVect3> mirrored = {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}};
    EXPECT_TRUE(Same(mirrored, Clip(mirrored, -1.0f)));
}

TEST(BspClip, OutputStopsAtTheCapacityAndEmptyInputGivesNothing)
{
    // Not convex: cut by x = 1 it gains two vertices.
    const std::vector<tVect3> zigzag = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 2, 0}, {0, 2, 0}};
    // Three vertices lie behind x = 1 and four edges cross it, giving 3 + 4 = 7 points from five.
    EXPECT_EQ(7u, Clip(zigzag, 1.0f).size());
    // The seventh point is dropped, not written past the end.
    EXPECT_EQ(6u, Clip(zigzag, 1.0f, 6).size());
    EXPECT_TRUE(Clip(zigzag, 1.0f, 0).empty());
    tVect3 out[4];
    EXPECT_EQ(0, ClipPolyByPlane(kSquare.data(), 0, PlaneX(1), out, 4));
    // A negative count is treated like an empty polygon.
    EXPECT_EQ(0, ClipPolyByPlane(kSquare.data(), -3, PlaneX(1), out, 4));
}
} // namespace
