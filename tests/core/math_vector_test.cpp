/*
 * Checks the vector types: normalising, products, operators, the axis table, the octant index and
 * the truncated dot product. VectNor changes its argument and reports success, while Unit returns
 * the result, and one table drives both. Values that are exact in binary are compared with ==,
 * rounded ones with a tolerance.
 */
#include "quorblet/vector.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST(Vector, NormalisingKeepsZeroAndSurvivesExtremeLengths)
{
    struct Case
    {
        tVect3 in;
        int result;
        tVect3 out;
    };
    // A zero vector returns 0 and stays unchanged, so a caller can tell it from a normalised one
    // by the result.
    const Case cases[] = {
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{0, 0, 1e-30f}, 1, {0, 0, 1}},            // the squared length underflows a float
        {{3e30f, 0, -4e30f}, 1, {0.6f, 0, -0.8f}}, // ... and overflows one
        {{3, 4, 0}, 1, {0.6f, 0.8f, 0}},
        {{-2, -2, -2}, 1, {-0.57735026f, -0.57735026f, -0.57735026f}},
    };
    for (const Case& c : cases)
    {
        tVect3 v = c.in;
        EXPECT_EQ(VectNor(v), c.result) << testing::PrintToString(c.in);
        EXPECT_TRUE(test::Near(v, c.out)) << testing::PrintToString(c.in);
        EXPECT_TRUE(test::Near(Unit(c.in), c.out)) << testing::PrintToString(c.in);
    }
    EXPECT_FLOAT_EQ(VectLen(tVect3(0, 0, 1e-30f)), 1e-30f);
    EXPECT_FLOAT_EQ(VectLen(tVect3(3e30f, 0, -4e30f)), 5e30f);

    tVect2 flat(0, -1e-25f);
    EXPECT_EQ(VectNor(flat), 1);
    EXPECT_EQ(flat, tVect2(0, -1));
    EXPECT_EQ(Unit(tVect2(0, 0)), tVect2(0, 0));
}

TEST(Vector, CrossProductIsRightHandedAndDotIsTheBarOperator)
{
    // In C++ ^ and | bind more loosely than == and +. As macro arguments these expressions stand
    // alone; inside a larger expression they need parentheses.
    EXPECT_EQ(xAxis ^ yAxis, zAxis);
    EXPECT_EQ(Cross(yAxis, zAxis), xAxis);
    EXPECT_EQ(zAxis ^ xAxis, yAxis);
    EXPECT_EQ(yAxis ^ xAxis, zNegAxis);
    const tVect3 a(1, 2, 3), b(-4, 5, 0.5f);
    // -4 + 10 + 1.5 = 7.5.
    EXPECT_FLOAT_EQ(a | b, 7.5f);
    EXPECT_FLOAT_EQ(Dot(a, a ^ b), 0.0f);
    EXPECT_FLOAT_EQ(Dot(tVect2(1, 2), tVect2(3, -4)), -5.0f);
}

TEST(Vector, OperatorsAreComponentWiseAndComparisonIsExact)
{
    tVect3 v(1, 2, 3);
    // Multiplying and dividing by a vector works per component: (1, 2, 3) becomes (2, 6, 12), then
    // (1, 1.5, 1.5). These values are exact in binary, which exact comparison needs.
    v *= tVect3(2, 3, 4);
    EXPECT_EQ(v, tVect3(2, 6, 12));
    v /= tVect3(2, 4, 8);
    EXPECT_EQ(v, tVect3(1, 1.5f, 1.5f));
    EXPECT_EQ(2.0f * v - v, v);
    EXPECT_EQ(-v + v, nullVect);
    EXPECT_EQ(tVect3(3, 6, 9) / 3.0f, tVect3(1, 2, 3));
    v /= 0.5f;
    EXPECT_EQ(v, tVect3(2, 3, 3));
    // One float step is enough to make two vectors differ, yet 0 and -0 are equal because
    // components compare as floats and not as bits.
    EXPECT_TRUE(tVect3(1, 2, 3) != tVect3(1, 2, std::nextafter(3.0f, 4.0f)));
    EXPECT_FALSE(tVect3(0.0f, 0, 0) != tVect3(-0.0f, 0, 0));
    EXPECT_EQ(tVect2(1, 2) + tVect2(3, 4), tVect2(4, 6));
}

TEST(Vector, AxisConstantsAndIndexing)
{
    // The three negative axes follow the positive ones in the same order, so axisVect[i + 3] is
    // the opposite of axisVect[i] for i below 3.
    const tVect3 expected[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(axisVect[i], expected[i]) << i;
    tVect3 v(4, 5, 6);
    v[2] = 7;
    EXPECT_EQ(v, tVect3(4, 5, 7));
    EXPECT_EQ(v[0] + v[1], 9.0f);
}

TEST(Vector, OctantCountsOnlyStrictlyNegativeComponents)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        tVect3 v;
        int octant;
    };
    // A negative x adds 1, y adds 2 and z adds 4, so (-1, -1, 1) gives 3. Negative zero and NaN
    // are not less than zero and add nothing, whereas a test of the sign bit would count -0. The
    // tiny -1e-38 still counts.
    const Case cases[] = {
        {{1, 1, 1}, 0},    {{-1, 1, 1}, 1},     {{1, -1, 1}, 2},     {{-1, -1, 1}, 3},     {{1, 1, -1}, 4},
        {{-1, -1, -1}, 7}, {{-0.0f, 1, -2}, 4}, {{nan, -nan, 0}, 0}, {{0, -1e-38f, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VectOct(c.v), c.octant) << testing::PrintToString(c.v);
}

TEST(Vector, TruncatedDotCutsToFiveDecimalsTowardZero)
{
    struct Case
    {
        tVect3 a, b;
        float result;
    };
    // The dot product is scaled by 100000, cut to an integer and scaled back: 0.1234567 becomes
    // 12345 and then 0.12345. Results hold up to about 21474.8 either way, where the scaled value
    // reaches 2^31.
    const Case cases[] = {
        {{1, 0, 0}, {0.1234567f, 0, 0}, 0.12345f},
        {{1, 0, 0}, {-0.1234567f, 0, 0}, -0.12345f},
        {{0, 2, 0}, {0, 1.5f, 0}, 3.0f},
        {{0, 0, 1}, {0, 0, 0.000009f}, 0.0f},
        // 30000 * 10^5 leaves the 32-bit range and wraps: 3000000000 - 2^32.
        {{30000, 0, 0}, {1, 0, 0}, -1294967296.0f / 100000.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TDot(c.a, c.b), c.result) << testing::PrintToString(c.b);
}
} // namespace
