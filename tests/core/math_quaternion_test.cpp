/*
 * Checks quaternion arithmetic, normalising, packing and conversion to and from matrices, using
 * hand-worked values and the library's own matrix builders as references. Three small helpers turn
 * calls that fill an object into calls that return one, so conversions can be nested in an
 * expression. A tolerance of 0.0f marks places where two routes must agree exactly; elsewhere a
 * few float rounding steps are allowed. Since q and -q describe the same turn, a test that
 * compares components has to settle the sign first.
 */
#include "quorblet/quaternion.h"
#include "quorblet/random.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
m3x3 AnglesMatrix(float a, float b, float c)
{
    m3x3 m;
    return m.AnglesToMat3x3(a, b, c);
}

m3x3 MatrixOf(const tQuat& q)
{
    m3x3 m;
    q.ConvertToMatrix(m);
    return m;
}

tQuat QuatOf(const m3x3& m)
{
    tQuat q;
    return q.ConvertFromMatrix(m);
}

TEST(Quaternion, IdentityAndKnownTurns)
{
    EXPECT_TRUE(test::Near(MatrixOf(nullQuat), i3x3, 0.0f));
    EXPECT_TRUE(test::Near(QuatOf(i3x3), nullQuat, 0.0f));

    // A quaternion holds the sine and cosine of half the angle, so the 30 degree turn about z is
    // (0, 0, sin 15, cos 15), while RotZToMat3x3 takes the whole angle in degrees.
    const float s15 = std::sin(15 * DEG2RAD), c15 = std::cos(15 * DEG2RAD);
    m3x3 rotZ;
    EXPECT_TRUE(test::Near(MatrixOf(tQuat(0, 0, s15, c15)), rotZ.RotZToMat3x3(30)));

    m4x4 m4;
    tQuat(0, 0, s15, c15).ConvertToMatrix(m4);
    m4x4 rotZ4;
    EXPECT_TRUE(test::Near(m4, rotZ4.RotZToMat4x4(30)));
}

// Half turns have a zero trace and take the branch by the largest diagonal element.
TEST(Quaternion, HalfTurnsComeFromTheLargestDiagonalElement)
{
    struct Case
    {
        m3x3 m;
        tQuat q;
    };
    // The +1 on the diagonal marks the axis of the turn. For a half turn w is cos 90 = 0, so w
    // cannot serve as the divisor when the other components are worked out.
    const Case cases[] = {
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, xUnitQuat},
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, yUnitQuat},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, zUnitQuat},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(test::Near(QuatOf(c.m), c.q)) << testing::PrintToString(c.q);
        EXPECT_TRUE(test::Near(MatrixOf(c.q), c.m)) << testing::PrintToString(c.q);
    }
}

// Matrix -> quaternion -> matrix, through every branch, and quaternion -> matrix -> quaternion up
// to the sign.
TEST(Quaternion, RoundTripsWithMatrices)
{
    // The 179 degree rows stop just short of a half turn: w is about cos 89.5 = 0.009 there, and
    // one of the other components dominates.
    const float angles[][3] = {{10, 20, 30}, {170, 10, -5}, {0, 179, 0},   {-90, 45, 178},
                               {179, 0, 0},  {0, 0, 179},   {60, -80, 120}};
    for (const auto& a : angles)
    {
        const m3x3 m = AnglesMatrix(a[0], a[1], a[2]);
        const tQuat q = QuatOf(m);
        EXPECT_NEAR(QuatLen(q), 1.0f, 1e-6f) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_TRUE(test::Near(MatrixOf(q), m, 4e-6f)) << a[0] << " " << a[1] << " " << a[2];
        tQuat back = QuatOf(MatrixOf(q));
        // The matrix is the same for q and -q, so the way back may return either; this picks the
        // sign nearer to q before the components are compared.
        back.MakeClosest(q);
        EXPECT_TRUE(test::Near(back, q, 4e-6f)) << a[0] << " " << a[1] << " " << a[2];

        tQuat from4;
        from4 = Mat3x3ToMat4x4(m);
        EXPECT_TRUE(test::Near(from4, q, 0.0f));
    }
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst)
{
    const tQuat q1 = QuatOf(AnglesMatrix(10, 20, 30)), q2 = QuatOf(AnglesMatrix(-40, 5, 80));
    EXPECT_TRUE(test::Near(MatrixOf(q1 * q2), MatrixOf(q2) * MatrixOf(q1), 4e-6f));
    // For quaternions Cross is the full product with the operands in the same order, not a vector
    // cross product.
    EXPECT_TRUE(test::Near(Cross(q1, q2), q1 * q2, 0.0f));
    tQuat q = q1;
    q *= q2;
    EXPECT_TRUE(test::Near(q, q1 * q2, 0.0f));
    // As rows: v * M(q1 * q2) = (v * M(q2)) * M(q1).
    const tVect3 v(1, -2, 0.5f);
    // Rounding errors in the matrices grow with the length of v, about 2.3, so the tolerance is
    // wider here.
    EXPECT_TRUE(test::Near(v * MatrixOf(q1 * q2), (v * MatrixOf(q2)) * MatrixOf(q1), 1e-5f));
}

TEST(Quaternion, AngleAxisUsesRadiansAndMatchesTheMatrixBuilder)
{
    const tVect3 axis = Unit(tVect3(1, 2, -2));
    tQuat q;
    q.ConvertFromAngleAxis(axis, 1.2f);
    EXPECT_NEAR(q.Angle(), 1.2f, 1e-5f);
    EXPECT_TRUE(test::Near(q.Axis(), axis, 1e-5f));
    m4x4 expected, actual;
    // This builder takes degrees while ConvertFromAngleAxis takes radians, hence the factor: 1.2
    // radians are about 68.75 degrees.
    AxisAngleToMat4x4(axis, expected, 1.2f * RAD2DEG);
    q.ConvertToMatrix(actual);
    EXPECT_TRUE(test::Near(actual, expected, 4e-6f));
    // The direction getters must equal rows, not columns, of the converted matrix.
    EXPECT_TRUE(test::Near(q.XDir(), actual.Row(0), 0.0f));
    EXPECT_TRUE(test::Near(q.ZDir(), actual.Row(2), 0.0f));

    q.ConvertFromAngleAxis(tVect3(0, 0, 2), 1.0f); // the axis is not normalised
    // The axis is multiplied by sin(angle / 2) as it stands, so z = 2 * sin 0.5, about 0.959. A
    // caller has to pass a unit axis to get a unit quaternion.
    EXPECT_NEAR(q.z, 2 * std::sin(0.5f), 1e-6f);
}

TEST(Quaternion, InverseConjugateAndNormalising)
{
    tQuat q = QuatOf(AnglesMatrix(25, -60, 100));
    tQuat inverse = q;
    inverse.Invert();
    EXPECT_TRUE(test::Near(q * inverse, nullQuat, 1e-6f));

    // Invert normalises as well as conjugating, so 3q and q share one inverse. The algebraic
    // inverse of 3q would be a third as long.
    tQuat scaled = q * 3.0f;
    scaled.Invert(); // a non-unit quaternion comes out with length 1
    EXPECT_TRUE(test::Near(scaled, inverse, 1e-6f));

    tQuat conjugate = q;
    EXPECT_TRUE(test::Near(conjugate.Conjugate(), tQuat(-q.x, -q.y, -q.z, q.w), 0.0f));

    // The squares add up to 1 + 4 + 4 + 16 = 25, so each component is divided by 5. QuatNor works
    // in place and returns 1, or returns 0 and leaves a zero quaternion as it was.
    tQuat long4(1, 2, 2, 4);
    EXPECT_EQ(QuatNor(long4), 1);
    EXPECT_TRUE(test::Near(long4, tQuat(0.2f, 0.4f, 0.4f, 0.8f)));
    tQuat zero = zeroQuat;
    EXPECT_EQ(QuatNor(zero), 0);
    EXPECT_TRUE(test::Near(zero, zeroQuat, 0.0f));
}

// Lengths are summed in double, as for vectors: very large and very small quaternions keep theirs.
TEST(Quaternion, LengthNormalisingAndInverseOfExtremeQuaternions)
{
    // The squares here, 1e40 and about 1e-59, lie outside the range of a float; summed in float
    // they would give infinity and zero.
    EXPECT_FLOAT_EQ(QuatLen(tQuat(1e20f, 0, 0, 1e20f)), 1.41421356e20f);
    EXPECT_FLOAT_EQ(QuatLen(tQuat(0, 3e-30f, 0, 4e-30f)), 5e-30f);

    tQuat big(1e20f, 0, 0, 1e20f);
    EXPECT_EQ(QuatNor(big), 1);
    EXPECT_TRUE(test::Near(big, tQuat(0.70710678f, 0, 0, 0.70710678f)));
    tQuat tiny(0, 0, 1e-30f, 0);
    EXPECT_EQ(QuatNor(tiny), 1);
    EXPECT_TRUE(test::Near(tiny, tQuat(0, 0, 1, 0)));

    tQuat inverted(0, 0, 1e20f, 0);
    EXPECT_TRUE(test::Near(inverted.Invert(), tQuat(0, 0, -1, 0)));
    tQuat small(1e-25f, 0, 0, 0);
    EXPECT_TRUE(test::Near(small.Invert(), tQuat(-1, 0, 0, 0)));
}

TEST(Quaternion, MakeClosestFlipsOnlyAcrossTheHypersphere)
{
    struct Case
    {
        tQuat q, p, result;
    };
    // The sign of the dot product decides. Row one gives -0.05 + 0.02 + 0.03 - 0.08 = -0.08, so q
    // is negated; row two gives 0.18 and q stays.
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f, 0.4f}, {-0.5f, 0.1f, 0.1f, -0.2f}, {-0.1f, -0.2f, -0.3f, -0.4f}},
        {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.1f, 0.1f, 0.2f}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}, // a dot product of exactly 0 keeps q
    };
    for (const Case& c : cases)
    {
        tQuat q = c.q;
        EXPECT_TRUE(test::Near(q.MakeClosest(c.p), c.result, 0.0f)) << testing::PrintToString(c.p);
    }
}

TEST(Quaternion, EqualityAllowsAHundredThousandth)
{
    // Components 0.000005 apart count as equal and 0.00002 apart do not. Equality with a tolerance
    // is not transitive, so it cannot serve as a key comparison.
    EXPECT_TRUE(tQuat(1, 0, 0, 0) == tQuat(1.000005f, 0, 0, 0));
    EXPECT_FALSE(tQuat(1, 0, 0, 0) == tQuat(1.00002f, 0, 0, 0));
    EXPECT_TRUE(tQuat(1, 0, 0, 0) != tQuat(1, 0, 0, -0.00002f));
    EXPECT_FALSE(tQuat(0, 0, 0, 1) != tQuat(0, 0.000001f, 0, 1));
}

TEST(Quaternion, ArithmeticAndDot)
{
    const tQuat a(1, 2, 3, 4), b(-1, 0.5f, 2, 1);
    EXPECT_FLOAT_EQ(a | b, 10.0f);
    EXPECT_TRUE(test::Near(a + b - b, a, 0.0f));
    EXPECT_TRUE(test::Near(2.0f * a, a * 2.0f, 0.0f));
    tQuat c = a;
    c += b;
    c -= a;
    c *= 4.0f;
    c /= 2.0f;
    // Adding b and taking a away leaves b, and 4 / 2 doubles it: 2 * (-1, 0.5, 2, 1).
    EXPECT_TRUE(test::Near(c, tQuat(-2, 1, 4, 2), 0.0f));
    EXPECT_TRUE(test::Near(-a, tQuat(-1, -2, -3, -4), 0.0f));
    EXPECT_FLOAT_EQ(QuatLenSquared(a), 30.0f);
}

TEST(Quaternion, PackedComponentsStepBy1Over32767)
{
    struct Case
    {
        tPackedQuat packed;
        tQuat q;
    };
    // A component unpacks as (packed - 32767) / 32767: 0 gives -1, 65534 gives 1, and 65535 gives
    // 32768 / 32767 = 1.0000305, slightly above one.
    const Case cases[] = {
        {{32767, 32767, 32767, 65534}, {0, 0, 0, 1}},
        {{0, 65535, 49151, 16383}, {-1, 1.0000305f, 0.50001526f, -0.50001526f}},
    };
    for (const Case& c : cases)
    {
        tQuat q;
        EXPECT_TRUE(test::Near(tPackedQuat::Unpack(c.packed, q), c.q, 1e-6f));
        q = c.packed;
        EXPECT_TRUE(test::Near(q, c.q, 1e-6f));
    }

    SetSrand(7);
    for (int trial = 0; trial < 200; ++trial)
    {
        tQuat q = QuatOf(AnglesMatrix(Rand() % 360 - 180.0f, Rand() % 180 - 90.0f, Rand() % 360 - 180.0f));
        tPackedQuat packed;
        tQuat unpacked;
        tPackedQuat::Unpack(tPackedQuat::Pack(q, packed), unpacked);
        // Rounding to the nearest step is off by at most half a step, 0.5 / 32767; the extra 1e-6
        // covers float rounding.
        ASSERT_TRUE(test::Near(unpacked, q, 0.5f / 32767 + 1e-6f)) << trial;
    }
    tPackedQuat packed;
    // Components out of range are clamped to the ends of the 16-bit range instead of wrapping.
    tPackedQuat::Pack(tQuat(-2, 2, 0, 1), packed);
    EXPECT_EQ(packed.x, 0);
    EXPECT_EQ(packed.y, 65535);
}
} // namespace
