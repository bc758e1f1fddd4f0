// Model geometry against brute-force references on random cases, and the edge cases that decide
// which side of a plane or edge counts.
#include "quorblet/model_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The fixed seed makes every run draw the same sequence with a given standard library, so a
// failing "case i" can be reproduced. Each test makes its own object, so the order of the tests
// does not change its cases.
class cRandom
{
public:
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
    tVect3 Point(float range)
    {
        // A braced list is evaluated left to right, so x, y and z are drawn in that order;
        // function arguments in parentheses would not promise this.
        return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)};
    }

private:
    std::mt19937 m_engine{1234};
};

// The comparisons are strict: a point on a face is outside. A positive margin shrinks the box on
// all six sides.
bool InsideBox(const tVect3& p, const tAABB& box, float margin)
{
    return p.x > box.min.x + margin && p.y > box.min.y + margin && p.z > box.min.z + margin &&
           p.x < box.max.x - margin && p.y < box.max.y - margin && p.z < box.max.z - margin;
}

// 1 inside by the margin, -1 outside by it, 0 too close to tell.
int Side2D(const std::vector<tVect2>& convex, const tVect2& p, float margin)
{
    // Starts as inside, and each edge can only lower the result. An edge that is too close sets 0,
    // but the loop goes on because a later edge may still prove the point outside. An empty
    // polygon therefore gives 1, so callers must handle that case first.
    int result = 1;
    for (size_t i = 0; i < convex.size(); ++i)
    {
        const tVect2& a = convex[i];
        const tVect2& b = convex[(i + 1) % convex.size()];
        // Signed distance from p to the edge's line, positive on the left, so the polygon must run
        // counter-clockwise. For the edge (0,0) to (2,0) and p (1,0.5) it is (2 * 0.5 - 0 * 1) / 2
        // = 0.5. Two equal corners give 0/0, a NaN that fails both comparisons, so such an edge
        // has no say.
        const float cross = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) /
                            std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (cross < -margin) return -1;
        if (cross < margin) result = 0;
    }
    return result;
}
} // namespace

TEST(ModelGeometry, RayHitTriangleAgreesWithBarycentricReference)
{
    cRandom random;
    int hits = 0, checked = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const tVect3 a = random.Point(2), b = random.Point(2), c = random.Point(2);
        // The points are drawn from twice the triangle's range, so that the segments also pass
        // beside it or stop short of it.
        const tVect3 p0 = random.Point(4), p1 = random.Point(4);
        // Reference in double: the plane crossing, then its barycentric coordinates.
        const double nx = double(a.y - b.y) * (b.z - c.z) - double(a.z - b.z) * (b.y - c.y);
        const double ny = double(a.z - b.z) * (b.x - c.x) - double(a.x - b.x) * (b.z - c.z);
        const double nz = double(a.x - b.x) * (b.y - c.y) - double(a.y - b.y) * (b.x - c.x);
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // The length of the normal is twice the triangle's area. Slivers are skipped, because
        // dividing by a tiny length would leave the reference itself uncertain.
        if (length < 1e-2) continue;
        auto plane = [&](const tVect3& p)
        { return (nx * (p.x - a.x) + ny * (p.y - a.y) + nz * (p.z - a.z)) / length; };
        const double s0 = plane(p0), s1 = plane(p1);
        // An end this close to the plane could fall on either side after float rounding; the exact
        // cases are in the next test.
        if (std::fabs(s0) < 1e-3 || std::fabs(s1) < 1e-3) continue;
        bool expected = false;
        // A hit needs the start in front of the plane and the end behind it. The other cases are
        // still checked below, with a miss expected.
        if (s0 > 0 && s1 < 0)
        {
            // The distances change linearly along the segment: with s0 = 3 and s1 = -1 the
            // crossing is at t = 3 / 4.
            const double t = s0 / (s0 - s1);
            const double h[3] = {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y),
                                 p0.z + t * (p1.z - p0.z)};
            const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
            const double r[3] = {h[0] - a.x, h[1] - a.y, h[2] - a.z};
            auto dot = [](const double* x, const double* y)
            { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
            const double d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2), r1 = dot(r, e1),
                         r2 = dot(r, e2);
            // Solves r = u * e1 + v * e2 from its dot products with e1 and e2. The determinant
            // equals the squared length of the normal, so the sliver test above keeps it away from
            // zero.
            const double det = d11 * d22 - d12 * d12;
            const double u = (d22 * r1 - d12 * r2) / det, v = (d11 * r2 - d12 * r1) / det;
            const double margin = 1e-3;
            // Skips the whole case, not just this check, when the crossing is too near one of the
            // three edges to decide.
            if (std::fabs(u) < margin || std::fabs(v) < margin || std::fabs(1 - u - v) < margin) continue;
            expected = u > 0 && v > 0 && u + v < 1;
        }
        tVect3 point, normal;
        // Stops at the first mismatch. The overload without outputs must then give the same
        // answer.
        ASSERT_EQ(RayHitTriangle(p0, p1, a, b, c, &point, &normal), expected ? 1 : 0) << "case " << i;
        EXPECT_EQ(RayHitTriangle(p0, p1, a, b, c), expected ? 1 : 0);
        hits += expected;
        ++checked;
    }
    // So many cases are skipped or miss that these counts are needed to show that the loop tested
    // real hits at all.
    EXPECT_GT(hits, 100);
    EXPECT_GT(checked, 10000);
}

TEST(ModelGeometry, RayHitTriangleSidesAndPlane)
{
    const tVect3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0); // (a - b) x (b - c) points to +z
    tVect3 point, normal;
    EXPECT_TRUE(RayHitTriangle({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, a, b, c, &point, &normal));
    EXPECT_FLOAT_EQ(point.z, 0.0f);
    EXPECT_GT(normal.z, 0.0f);
    EXPECT_FALSE(RayHitTriangle({0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, a, b, c)) << "from behind";
    // The start must be strictly in front of the plane, while the end may lie on it, as the next
    // check shows. Segments joined end to end at the plane thus report one hit instead of two.
    EXPECT_FALSE(RayHitTriangle({0.2f, 0.2f, 0}, {0.2f, 0.2f, -1}, a, b, c)) << "starting on the plane";
    EXPECT_TRUE(RayHitTriangle({0.2f, 0.2f, 1}, {0.2f, 0.2f, 0}, a, b, c)) << "ending on the plane";
    // The crossing (0.5, 0, 0) lies on the edge from a to b, and edges belong to the triangle.
    EXPECT_TRUE(RayHitTriangle({0.5f, 0.0f, 1}, {0.5f, 0.0f, -1}, a, b, c)) << "on an edge";
}

TEST(ModelGeometry, ClipSegmentAABBAgreesWithSampling)
{
    cRandom random;
    const tAABB box(-1, -0.5f, -2, 1.5f, 0.5f, 1);
    int entered = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const tVect3 p0 = random.Point(3), p1 = random.Point(3);
        constexpr int STEPS = 4000;
        int first = -1;
        bool close = false;
        // Both ends are sampled, and the loop stops at the first sample inside. A segment that
        // starts inside the box gives first = 0, so its expected entry is p0 itself.
        for (int s = 0; s <= STEPS && first < 0; ++s)
        {
            const tVect3 p = p0 + (p1 - p0) * (float(s) / STEPS);
            if (InsideBox(p, box, 0.0f)) first = s;
            // A segment can cut a corner between two samples. It is at most about 10.4 long, so
            // samples are at most 0.0026 apart, and a cut like that always leaves a sample inside
            // the box grown by 0.01.
            close = close || InsideBox(p,
                                       tAABB(box.min - tVect3(0.01f, 0.01f, 0.01f),
                                             box.max + tVect3(0.01f, 0.01f, 0.01f)),
                                       0.0f);
        }
        tVect3 entry;
        const int result = ClipSegmentAABB(p0, p1, &box, &entry);
        if (first < 0)
        {
            if (!close)
            {
                EXPECT_EQ(result, 0) << "case " << i;
            }
            continue;
        }
        ASSERT_EQ(result, 1) << "case " << i;
        const tVect3 expected = p0 + (p1 - p0) * (float(first) / STEPS);
        const float step = std::sqrt(Dot(p1 - p0, p1 - p0)) / STEPS;
        // The true entry lies between the samples first - 1 and first, so it is within one step of
        // the expected point. The second step and the constant leave room for rounding.
        EXPECT_LE(std::sqrt(Dot(entry - expected, entry - expected)), 2 * step + 1e-4f) << "case " << i;
        ++entered;
    }
    EXPECT_GT(entered, 100);
}

TEST(ModelGeometry, ClipPolyAgreesWithPointSampling)
{
    cRandom random;
    for (int i = 0; i < 300; ++i)
    {
        // A convex quad and a counter-clockwise triangle in the plane z = 0.
        const float r = random.Uniform(0.5f, 2), cx = random.Uniform(-1, 1), cy = random.Uniform(-1, 1);
        std::vector<tVect2> quad;
        tVXMesh poly[4];
        for (int k = 0; k < 4; ++k)
        {
            // Each corner stays within 1.5 radians of the start of its own quarter turn of 1.5708,
            // so the angles keep rising. Points on a circle in rising order form a convex,
            // counter-clockwise quad, as Side2D needs.
            const float angle = random.Uniform(0, 1.5f) + k * 1.5708f;
            quad.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
            // The texture coordinates are linear in the position, so they can be checked at
            // corners that clipping creates, where no input corner exists to compare with.
            poly[k] = {{quad[k].x, quad[k].y, 0}, {0, 0, 1}, quad[k].x * 2, quad[k].y * 3};
        }
        std::vector<tVect2> tri = {{random.Uniform(-2, 0), random.Uniform(-2, 0)},
                                   {random.Uniform(0, 2), random.Uniform(-2, 0)},
                                   {random.Uniform(-1, 1), random.Uniform(0.5f, 2)}};
        const tVect3 clip[3] = {{tri[0].x, tri[0].y, 0}, {tri[1].x, tri[1].y, 0}, {tri[2].x, tri[2].y, 0}};
        tVXMesh out[MODEL_CLIP_MAX_VERTICES];
        uint16_t outCount = 0;
        const int result = ModelClipPoly(3, clip, 4, poly, outCount, out);
        std::vector<tVect2> clipped;
        for (int k = 0; k < outCount; ++k)
        {
            clipped.push_back({out[k].pos.x, out[k].pos.y});
            EXPECT_NEAR(out[k].u, out[k].pos.x * 2, 1e-3f);
            EXPECT_NEAR(out[k].v, out[k].pos.y * 3, 1e-3f);
        }
        for (int s = 0; s < 200; ++s)
        {
            const tVect2 p{random.Uniform(-3, 3), random.Uniform(-3, 3)};
            const int inQuad = Side2D(quad, p, 1e-3f), inTri = Side2D(tri, p, 1e-3f);
            if (inQuad == 0 || inTri == 0) continue;
            const bool expected = inQuad > 0 && inTri > 0;
            // Tested before Side2D sees the clipped polygon, since an empty one would count every
            // point as inside.
            if (!result)
            {
                EXPECT_FALSE(expected) << "case " << i;
                continue;
            }
            const int inClipped = Side2D(clipped, p, 1e-4f);
            if (inClipped != 0)
            {
                EXPECT_EQ(inClipped > 0, expected) << "case " << i;
            }
        }
    }
}

TEST(ModelGeometry, ClipPolyInsideOutsideAndOversized)
{
    // At y = 1 the triangle still reaches from x = -4.5 to 4.5, so the quad lies wholly inside.
    // Its corners must come back in the same order and bit for bit, not recomputed.
    const tVect3 tri[3] = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
    tVXMesh quad[4] = {{{-1, -1, 0}, {0, 0, 1}, 0, 0},
                       {{1, -1, 0}, {0, 0, 1}, 1, 0},
                       {{1, 1, 0}, {0, 0, 1}, 1, 1},
                       {{-1, 1, 0}, {0, 0, 1}, 0, 1}};
    tVXMesh out[MODEL_CLIP_MAX_VERTICES];
    uint16_t count = 0;
    ASSERT_TRUE(ModelClipPoly(3, tri, 4, quad, count, out));
    ASSERT_EQ(count, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::memcmp(&out[k], &quad[k], sizeof(tVXMesh)), 0) << k;
    std::vector<tVect3> far = {{100, 100, 0}, {101, 100, 0}, {100, 101, 0}};
    EXPECT_FALSE(ModelClipPoly(3, far.data(), 4, quad, count, out));
    // The count was 4 after the call before, so this shows that a clip with nothing left writes 0.
    EXPECT_EQ(count, 0);
    // All 31 vertices repeat a corner inside the triangle, so their position gives no cause for
    // refusal.
    std::vector<tVXMesh> many(31, quad[0]);
    EXPECT_FALSE(ModelClipPoly(3, tri, static_cast<uint16_t>(many.size()), many.data(), count, out));
}

TEST(ModelGeometry, MorphPointCarriesCoordinatesBetweenTriangles)
{
    const tVect3 from[3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    const tVect3 to[3] = {{2, 0, 0}, {0, 4, 0}, {0, 0, 6}};
    // The point is off the triangle's plane, and its weights need not be positive or add up to 1:
    // they are 0.3, 0.35 and -0.1333, and the same weights on the second triangle give 0.6, 1.4
    // and -0.8.
    const tVect3 p(0.3f, 0.7f, -0.4f);
    tVect3 out;
    ASSERT_TRUE(ModelMorphPoint(from, to, p, out));
    EXPECT_NEAR(out.x, 0.6f, 1e-5f);
    EXPECT_NEAR(out.y, 1.4f, 1e-5f);
    EXPECT_NEAR(out.z, -0.8f, 1e-5f);
    // Corners on one line through the origin leave the weights undetermined, so the call must
    // refuse.
    const tVect3 flat[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    EXPECT_FALSE(ModelMorphPoint(flat, to, p, out));
    // Counter-clockwise corners give a negative value, and its size is twice the triangle's area
    // of 0.5.
    EXPECT_FLOAT_EQ(SignedArea2D({0, 0}, {1, 0}, {0, 1}), -1.0f);
}

TEST(ModelGeometry, MatrixInversesUndoTheMatrix)
{
    // The determinant is 25, so an inverse exists. The matrix is not symmetric, so a transposed
    // inverse would not bring the point back.
    const m3x3 m(2, 1, 0, 0, 3, 1, 1, 0, 4);
    const m3x3 inverse = ModelMatInv(m);
    const tVect3 p(0.5f, -2.0f, 3.0f);
    tVect3 there, back;
    VectMul3x33(p, m, there);
    VectMul3x33(there, inverse, back);
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
    // The same 3x3 part with a translation in the last row, which the inverse has to undo as well.
    const m4x4 moved(2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 5, -6, 7, 1);
    const tVect3 returned = (p * moved) * ModelMatInv(moved);
    EXPECT_NEAR(returned.x, p.x, 1e-5f);
    EXPECT_NEAR(returned.y, p.y, 1e-5f);
    EXPECT_NEAR(returned.z, p.z, 1e-5f);
    // One row is twice another, so the determinant is 0. The result must hold 0 here rather than
    // the infinity or NaN of a division by it.
    const m3x3 singular = ModelMatInv(m3x3(1, 2, 3, 2, 4, 6, 0, 0, 1));
    EXPECT_EQ(singular.m[0][0], 0.0f);
}
