/*
 * Checks scalar helpers, the random generator, ray and sphere builders and angle functions, mostly
 * with tables of inputs and worked results. Where a function approximates a standard one, a loop
 * compares it with the double version over a range of inputs. The tables also pin down corner
 * results, such as what an integer conversion gives for NaN or how often an angle difference is
 * wrapped. Rand draws on state that SetSrand and GetSrand write and read, so the order of calls in
 * the random test matters.
 */
#include "quorblet/angles.h"
#include "quorblet/geometry.h"
#include "quorblet/math_util.h"
#include "quorblet/random.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST(Scalar, RoundingToIntegerIsToNearestEven)
{
    struct Case
    {
        float in;
        int out;
    };
    // Ties go to the even neighbour, so 0.5 gives 0 and 1.5 gives 2. 0.49999997 catches rounding
    // done by adding 0.5 and truncating, since that float sum is already 1. NaN and values beyond
    // the int range give the smallest int, written as a subtraction because 2147483648 does not
    // fit an int.
    const Case cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {-1.5f, -2},
        {2.5f, 2},
        {3.5f, 4},
        {-2.5f, -2},
        {0.49999997f, 0},
        {-7.7f, -8},
        {3e9f, -2147483647 - 1},
        {-3e9f, -2147483647 - 1},
        {std::numeric_limits<float>::quiet_NaN(), -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f2i(c.in), c.out) << c.in;
}

TEST(Scalar, InverseSquareRootIsGoodToFloatPrecision)
{
    EXPECT_FLOAT_EQ(InverseSqrt(4.0f), 0.5f);
    EXPECT_FLOAT_EQ(InverseSqrt(100.0f), 0.1f);
    // Across the normal range, including the bottom and top binades.
    for (float x = std::numeric_limits<float>::min(); x < 1e38f; x *= 1.37f)
    {
        const double exact = 1.0 / std::sqrt(double(x));
        // Dividing by the exact value makes the tolerance relative, about one float epsilon, so
        // the same bound serves results from about 1e-19 to 1e19.
        ASSERT_NEAR(InverseSqrt(x) / exact, 1.0, 1.2e-7) << x;
    }
}

TEST(Scalar, TruncateCutsDecimalsTowardZero)
{
    struct Case
    {
        float in;
        int decimals;
        float out;
    };
    // Digits are cut, not rounded: 3.99 to 0 decimals is 3. The float nearest to 12345.678 is
    // about 12345.6777, so three decimals leave 12345.677.
    const Case cases[] = {
        {3.14159f, 2, 3.14f},       {-3.14159f, 2, -3.14f},      {3.99f, 0, 3.0f}, {-0.999f, 1, -0.9f},
        {1.23456789f, 5, 1.23456f}, {12345.678f, 3, 12345.677f}, {0.5f, 9, 0.5f},
    };
    for (const Case& c : cases)
    {
        float v = c.in;
        Truncate(v, c.decimals);
        EXPECT_FLOAT_EQ(v, c.out) << c.in << " to " << c.decimals;
    }
}

TEST(Scalar, SignAndTrigonometry)
{
    EXPECT_EQ(FloatSign(-0.001f), -1);
    EXPECT_EQ(FloatSign(0.0f), 0);
    EXPECT_EQ(FloatSign(-0.0f), 0);
    // A denormal still counts as positive, so the sign test has no threshold around zero.
    EXPECT_EQ(FloatSign(1e-40f), 1);
    EXPECT_EQ(FastAbs(-2.5f), 2.5f);
    for (float x = -10.0f; x < 10.0f; x += 0.37f)
    {
        ASSERT_NEAR(FastSin(x), std::sin(double(x)), 1e-7) << x;
        ASSERT_NEAR(FastCos(x), std::cos(double(x)), 1e-7) << x;
        // The tangent grows without bound near its poles, so the ratio is checked. The steps pass
        // zero from about -0.01 to 0.36, which keeps the divisor away from 0.
        ASSERT_NEAR(FastTan(x) / std::tan(double(x)), 1.0, 1e-6) << x;
    }
}

TEST(Random, RepeatsTheEnginesSequenceFromASeed)
{
    SetSrand(0);
    EXPECT_EQ(Rand(), 38);
    EXPECT_EQ(Rand(), 7719);
    EXPECT_EQ(Rand(), 21238);
    const uint32_t saved = GetSrand();
    // Three generator steps written out from seed 0. Each result is bits 16 to 30 of the new
    // state: after the first step 2531011 >> 16 = 38.
    EXPECT_EQ(saved, 0u * 0 + ((0u * 214013u + 2531011u) * 214013u + 2531011u) * 214013u + 2531011u);
    // A braced list is evaluated from left to right, so the array holds the values in the order
    // they were drawn.
    const int next[3] = {Rand(), Rand(), Rand()};
    SetSrand(saved);
    for (int value : next)
        EXPECT_EQ(Rand(), value);

    SetSrand(0xFFFFFFFFu); // wraps modulo 2^32 and stays within 15 bits
    for (int i = 0; i < 100000; ++i)
    {
        const int value = Rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST(Geometry, RayAndSphereBuilders)
{
    _tRay ray;
    // The difference is (0, 3, 4) with length 5, so the direction is (0, 0.6, 0.8). Two equal
    // points give a zero direction, which a user of the ray has to expect.
    MakeRay(tVect3(1, 1, 1), tVect3(1, 4, 5), ray);
    EXPECT_EQ(ray.origin, tVect3(1, 1, 1));
    EXPECT_TRUE(test::Near(ray.dir, tVect3(0, 0.6f, 0.8f)));
    MakeRay(tVect3(2, 2, 2), tVect3(2, 2, 2), ray);
    EXPECT_EQ(ray.dir, nullVect);

    _tSphere sphere;
    // MakeSphere overwrites the centre with the origin, so a centre has to be set after the call,
    // not before.
    sphere.centre = xAxis;
    MakeSphere(2.5f, sphere);
    EXPECT_EQ(sphere.centre, nullVect);
    EXPECT_EQ(sphere.radius, 2.5f);
}

TEST(Geometry, RaySeparatedSeesCrossingsAheadFromAbove)
{
    struct Case
    {
        const char* name;
        tVect3 origin, angles, p1, p2;
        int result;
    };
    // Seen from above, the segment must cross the half line that starts at the origin and follows
    // the yaw. The moved origin looks along -z and meets its segment at (10, 2.5), 7.5 ahead. The
    // slanted segment starts ahead but crosses x = 0 at z = -1, behind the origin, so it gives 0.
    const Case cases[] = {
        {"ahead", {0, 0, 0}, {0, 0, 0}, {-1, 0, 5}, {1, 0, 5}, 1},
        {"behind", {0, 0, 0}, {0, 0, 0}, {-1, 0, -5}, {1, 0, -5}, 0},
        {"one side", {0, 0, 0}, {0, 0, 0}, {1, 0, 5}, {2, 0, 5}, 0},
        {"height ignored", {0, 0, 0}, {0, 0, 0}, {-1, 50, 5}, {1, -50, 5}, 1},
        {"end on the line", {0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {1, 0, 5}, 1},
        {"along the line", {0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 9}, 0},
        {"yaw 90 looks along +x", {0, 0, 0}, {0, 90, 0}, {5, 0, -1}, {5, 0, 1}, 1},
        {"yaw 90, old heading", {0, 0, 0}, {0, 90, 0}, {-1, 0, 5}, {1, 0, 5}, 0},
        {"pitch does not matter", {0, 0, 0}, {60, 0, 0}, {-1, 0, 5}, {1, 0, 5}, 1},
        {"moved origin", {10, 0, 10}, {0, 180, 0}, {9, 0, 2}, {11, 0, 3}, 1},
        {"slanted segment", {0, 0, 0}, {0, 0, 0}, {-2, 0, 1}, {2, 0, -3}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaySeparated(c.origin, c.angles, c.p1, c.p2), c.result) << c.name;
}

TEST(Angles, AngleAboutAReferenceAxis)
{
    struct Case
    {
        tVect3 a, b, ref;
        float angle;
    };
    // The angle runs from a to b, and the side of a ^ b on which ref lies picks the direction: x
    // to y is 90 about +z and 360 - 90 = 270 about -z. If a and b are parallel, or ref is
    // perpendicular to a ^ b, there is no side and the result is -1. A tilted ref such as (0, 1,
    // 1) changes nothing but the choice of side.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90},   {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 270},
        {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, -1},   {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}, -1},
        {{2, 0, 0}, {-1, 1, 0}, {0, 0, 3}, 135}, {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, 45},
        {{0, 0, 1}, {1, 0, 1}, {0, -1, 0}, 315}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}, 90},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GetAngle(c.a, c.b, c.ref, 0), c.angle, 1e-4f)
            << testing::PrintToString(c.a) << testing::PrintToString(c.b) << testing::PrintToString(c.ref);
}

TEST(Angles, LerpTakesTheShortWayRound)
{
    struct Case
    {
        tVect3 a, b;
        float t;
        tVect3 out;
    };
    // A difference beyond 180 either way is shifted by 360 once, and the result is not brought
    // back into a range. From 350 to 10 the difference -340 becomes 20, so halfway is 360, not 0.
    // A difference of exactly 180 or -180 stays as it is.
    const Case cases[] = {
        {{350, 0, 0}, {10, 0, 0}, 0.5f, {360, 0, 0}},
        {{10, 0, 0}, {350, 0, 0}, 0.5f, {0, 0, 0}},
        {{0, -170, 90}, {0, 170, 100}, 0.25f, {0, -175, 92.5f}},
        {{0, 0, 0}, {180, -180, 90}, 1.0f, {180, -180, 90}},
        {{-400, 0, 0}, {400, 0, 0}, 0.5f, {-180, 0, 0}}, // 800 loses 360 once only
    };
    for (const Case& c : cases)
        EXPECT_TRUE(test::Near(AngLerp(c.a, c.b, c.t), c.out, 1e-4f)) << testing::PrintToString(c.a);
}
} // namespace
