// Point-sampling oracle: random configurations of two shapes (or a line and a shape), judged by
// sampling points against the plain membership predicates of the fixtures. A common point deep
// inside both shapes demands a reported contact (for the tests that promise to see every overlap);
// a reported contact demands a common point of the shapes grown by a little slack.
#include "physics/collision_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using collision_test::cShapeDice;

namespace
{
constexpr int kConfigurations = 400;
constexpr float kExtent = 1.5f;     // shape centres lie within this of the origin on each axis
constexpr float kDeep = 0.05f;      // how far inside both shapes a common point must lie to count
constexpr float kSlack = 0.02f;     // how far outside a shape a reported contact may lie
constexpr float kSoundDepth = 0.1f; // contacts at least this deep must have a common point
constexpr int kSamples = 20000;

bool Contains(const tVect3& p, const _tBox& box, float margin)
{
    return collision_test::InBox(p, box, margin);
}
bool Contains(const tVect3& p, const _tSphere& sphere, float margin)
{
    return collision_test::InSphere(p, sphere, margin);
}
bool Contains(const tVect3& p, const _tCylinder& cylinder, float margin)
{
    return collision_test::InCylinder(p, cylinder, margin);
}

tAABB BoundsOf(const _tBox& box)
{
    const tVect3 r(box.boundRadius, box.boundRadius, box.boundRadius);
    return {box.center - r, box.center + r};
}
tAABB BoundsOf(const _tSphere& sphere)
{
    const tVect3 r(sphere.radius, sphere.radius, sphere.radius);
    return {sphere.centre - r, sphere.centre + r};
}
tAABB BoundsOf(const _tCylinder& cylinder)
{
    const tVect3 r(cylinder.radius, cylinder.halfHeight, cylinder.radius);
    return {cylinder.center - r, cylinder.center + r};
}

// Whether sampling finds a point inside both shapes moved out (or in, for a negative margin) by
// the margin. Samples are drawn from the overlap of the two bounding boxes.
template <typename tA, typename tB> bool CommonPoint(const tA& a, const tB& b, float margin, cShapeDice& dice)
{
    const tAABB boundsA = BoundsOf(a);
    const tAABB boundsB = BoundsOf(b);
    tVect3 low;
    tVect3 high;
    for (int k = 0; k < 3; ++k)
    {
        low[k] = std::max(boundsA.min[k], boundsB.min[k]) - margin;
        high[k] = std::min(boundsA.max[k], boundsB.max[k]) + margin;
        if (low[k] > high[k]) return false;
    }
    for (int i = 0; i < kSamples; ++i)
    {
        const tVect3 p(dice.Uniform(low.x, high.x), dice.Uniform(low.y, high.y), dice.Uniform(low.z, high.z));
        if (Contains(p, a, margin) && Contains(p, b, margin)) return true;
    }
    return false;
}

bool Finite(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

enum class tPromise
{
    kSeesEveryOverlap, // a deep common point must be reported
    kSoundOnly,        // the test may miss some overlaps by design
};

template <typename tA, typename tB>
void CheckPair(unsigned seed, std::function<tA(cShapeDice&)> makeA, std::function<tB(cShapeDice&)> makeB,
               std::function<int(const tA&, const tB&, _tColision&)> test, tPromise promise)
{
    cShapeDice dice(seed);
    int hits = 0;
    for (int n = 0; n < kConfigurations; ++n)
    {
        const tA a = makeA(dice);
        const tB b = makeB(dice);
        _tColision c{};
        const int hit = test(a, b, c);
        SCOPED_TRACE(testing::Message() << "configuration " << n << " depth " << c.depth);
        hits += hit;
        if (hit)
        {
            ASSERT_TRUE(Finite(c.point) && Finite(c.normal) && std::isfinite(c.depth));
            EXPECT_NEAR(VectLen(c.normal), 1.0f, 1e-4f);
            if (c.depth >= kSoundDepth)
            {
                EXPECT_TRUE(CommonPoint(a, b, kSlack, dice));
            }
        }
        else if (promise == tPromise::kSeesEveryOverlap)
        {
            EXPECT_FALSE(CommonPoint(a, b, -kDeep, dice));
        }
    }
    // The configurations must exercise both answers.
    EXPECT_GT(hits, kConfigurations / 10);
    EXPECT_LT(hits, kConfigurations * 9 / 10);
}

_tBox RandomBox(cShapeDice& dice)
{
    return dice.Box(kExtent);
}
_tSphere RandomSphere(cShapeDice& dice)
{
    return dice.Sphere(kExtent);
}
_tCylinder RandomCylinder(cShapeDice& dice)
{
    return dice.Cylinder(kExtent);
}

TEST(CollisionOracle, SphereAgainstBox)
{
    CheckPair<_tSphere, _tBox>(
        11, RandomSphere, RandomBox,
        [](const _tSphere& s, const _tBox& b, _tColision& c)
        {
            _tBox box = b;
            return SphereVsBox(s, box, c, 1);
        },
        tPromise::kSeesEveryOverlap);
}

TEST(CollisionOracle, BoxAgainstBox)
{
    CheckPair<_tBox, _tBox>(
        12, RandomBox, RandomBox,
        [](const _tBox& a, const _tBox& b, _tColision& c)
        { return BoxVsBox(a, b, nullVect, nullVect, c, 0); },
        tPromise::kSeesEveryOverlap);
}

TEST(CollisionOracle, CylinderAgainstBox)
{
    // Faces along the cylinder's axis are never examined, so a side contact can go unseen where
    // another face still gives a candidate.
    CheckPair<_tCylinder, _tBox>(
        13, RandomCylinder, RandomBox,
        [](const _tCylinder& cylinder, const _tBox& b, _tColision& c)
        {
            _tBox box = b;
            return CylinderVsBox(cylinder, box, c, 1);
        },
        tPromise::kSoundOnly);
}

TEST(CollisionOracle, SphereAgainstCylinder)
{
    CheckPair<_tSphere, _tCylinder>(14, RandomSphere, RandomCylinder, SphereVsCylinder,
                                    tPromise::kSeesEveryOverlap);
}

TEST(CollisionOracle, CylinderAgainstCylinder)
{
    CheckPair<_tCylinder, _tCylinder>(15, RandomCylinder, RandomCylinder, CylinderVsCylinder,
                                      tPromise::kSeesEveryOverlap);
}

TEST(CollisionOracle, SphereAgainstSphere)
{
    // A second sphere wholly inside the first is not a contact.
    CheckPair<_tSphere, _tSphere>(16, RandomSphere, RandomSphere, SphereVsSphere, tPromise::kSoundOnly);
}

// Lines: sampled along the line from -kLineReach to kLineReach.
constexpr float kLineReach = 12.0f;
constexpr float kLineStep = 0.002f;

template <typename tShape>
void CheckLines(unsigned seed, std::function<tShape(cShapeDice&)> makeShape,
                std::function<int(const _tRay&, const tShape&)> test,
                std::function<int(const _tRay&, const tShape&, tVect3&)> testWithPoint)
{
    cShapeDice dice(seed);
    int hits = 0;
    for (int n = 0; n < kConfigurations; ++n)
    {
        const tShape shape = makeShape(dice);
        const _tRay ray{dice.Point(kExtent), dice.Direction()};
        bool deep = false;
        bool near = false;
        for (float t = -kLineReach; t <= kLineReach; t += kLineStep)
        {
            const tVect3 p = ray.origin + t * ray.dir;
            deep |= Contains(p, shape, -kDeep);
            near |= Contains(p, shape, kSlack);
        }
        tVect3 out(1e9f, 1e9f, 1e9f);
        const int hit = test(ray, shape);
        const int hitWithPoint = testWithPoint(ray, shape, out);
        SCOPED_TRACE(testing::Message() << "configuration " << n);
        hits += hitWithPoint;
        if (deep)
        {
            EXPECT_EQ(hit, 1);
            EXPECT_EQ(hitWithPoint, 1);
        }
        if (!near)
        {
            EXPECT_EQ(hit, 0);
            EXPECT_EQ(hitWithPoint, 0);
        }
        if (hitWithPoint)
        {
            const tVect3 offLine = (out - ray.origin) - Dot(out - ray.origin, ray.dir) * ray.dir;
            EXPECT_LT(VectLen(offLine), 1e-3f);
            EXPECT_TRUE(Contains(out, shape, kSlack));
            EXPECT_FALSE(Contains(out, shape, -kSlack));
        }
    }
    EXPECT_GT(hits, kConfigurations / 10);
    EXPECT_LT(hits, kConfigurations * 9 / 10);
}

TEST(CollisionOracle, LinesThroughBoxes)
{
    CheckLines<_tBox>(21, RandomBox, static_cast<int (*)(const _tRay&, const _tBox&)>(RayInBox),
                      static_cast<int (*)(const _tRay&, const _tBox&, tVect3&)>(RayInBox));
}

TEST(CollisionOracle, LinesThroughCylinders)
{
    CheckLines<_tCylinder>(22, RandomCylinder,
                           static_cast<int (*)(const _tRay&, const _tCylinder&)>(RayInCylinder),
                           static_cast<int (*)(const _tRay&, const _tCylinder&, tVect3&)>(RayInCylinder));
}

TEST(CollisionOracle, LinesThroughSpheres)
{
    CheckLines<_tSphere>(23, RandomSphere, static_cast<int (*)(const _tRay&, const _tSphere&)>(RayInSphere),
                         static_cast<int (*)(const _tRay&, const _tSphere&, tVect3&)>(RayInSphere));
}
} // namespace
