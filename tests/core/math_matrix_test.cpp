/*
 * Checks 3x3 and 4x4 matrices: rotations from angles, axes and directions, products, inverses and
 * the way back to angles. Vectors are rows, so v * m transforms v, a product applies its left
 * operand first, and a translation sits in row 3. Angles are degrees about z, x and y, applied in
 * that order. Since different angles can give one rotation, several tests rebuild a matrix from
 * the returned angles and compare matrices. Fixed cases pin down signs and conventions, and seeded
 * random ones cover the range between.
 */
#include "quorblet/matrix.h"
#include "quorblet/random.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The arguments turn about z, x and y in that order, in degrees.
m3x3 Angles(float a, float b, float c)
{
    m3x3 m;
    return m.AnglesToMat3x3(a, b, c);
}

m4x4 Affine(const m3x3& rotation, const tVect3& translation)
{
    m4x4 m = Mat3x3ToMat4x4(rotation);
    // Row vectors pick up the translation from the fourth row.
    m.SetRow(3, translation);
    return m;
}

// The full product of two 4x4 matrices, for checking the general inverse.
m4x4 FullProduct(const m4x4& a, const m4x4& b)
{
    // Written out in full because the matrix product under test ignores the fourth column, which a
    // projective matrix needs.
    m4x4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return out;
}

// Maps 0 to -range and 32767 to +range.
float RandomAngle(float range)
{
    return (static_cast<float>(Rand()) / 32767.0f * 2.0f - 1.0f) * range;
}

TEST(Matrix, ElementaryRotationsTurnTheDocumentedWay)
{
    struct Case
    {
        const char* name;
        m3x3 m;
        tVect3 from, to;
    };
    m3x3 rotZ;
    // Each case reads from * m = to, so a quarter turn about z takes +x to +y, one about x takes
    // +y to +z, and one about y takes +z to +x.
    const Case cases[] = {
        {"Rz", rotZ.RotZToMat3x3(90), xAxis, yAxis},
        {"Rz via angles", Angles(90, 0, 0), xAxis, yAxis},
        {"Rx", Angles(0, 90, 0), yAxis, zAxis},
        {"Ry", Angles(0, 0, 90), zAxis, xAxis},
        {"Rz negative", Angles(-90, 0, 0), yAxis, xAxis},
        {"Rx half turn", Angles(0, 180, 0), yAxis, yNegAxis},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(test::Near(c.from * c.m, c.to)) << c.name;

    // The rows are the images of the axes: row 1 is where +y goes, here +z.
    EXPECT_TRUE(test::Near(Angles(0, 90, 0), m3x3(1, 0, 0, 0, 0, 1, 0, -1, 0)));
    m4x4 rot4;
    EXPECT_TRUE(test::Near(rot4.RotZToMat4x4(30), Mat3x3ToMat4x4(rotZ.RotZToMat3x3(30))));
    EXPECT_TRUE(test::Near(rot4.AnglesToMat4x4(10, 20, 30), Mat3x3ToMat4x4(Angles(10, 20, 30))));
}

TEST(Matrix, AnglesBuildRollThenPitchThenYaw)
{
    const float a = 25, b = -40, c = 70;
    EXPECT_TRUE(test::Near(Angles(a, b, c), Angles(a, 0, 0) * Angles(0, b, 0) * Angles(0, 0, c)));
    // A point is rolled first: (v * Rz) * Rx * Ry.
    const tVect3 v(0.3f, -1.2f, 2.0f);
    EXPECT_TRUE(
        test::Near(v * Angles(a, b, c), ((v * Angles(a, 0, 0)) * Angles(0, b, 0)) * Angles(0, 0, c), 1e-5f));
}

TEST(Matrix, ProductAppliesTheLeftOperandFirst)
{
    const m4x4 a = Affine(Angles(10, 20, 30), {1, 2, 3});
    const m4x4 b = Affine(Angles(-50, 5, 100), {-4, 0.5f, 7});
    const tVect3 p(2, -3, 0.25f);
    EXPECT_TRUE(test::Near(p * (a * b), (p * a) * b, 1e-5f));
    // The looser tolerance makes this stronger: the swapped order has to differ by more than
    // rounding.
    EXPECT_FALSE(test::Near(p * (b * a), (p * a) * b, 1e-3f));

    m3x3 product;
    EXPECT_TRUE(
        test::Near(Mul3x31(Angles(1, 2, 3), Angles(4, 5, 6), product), Angles(1, 2, 3) * Angles(4, 5, 6)));
    const tVect3 d(1, 1, 0);
    // Matrix times vector gives the same result as vector times matrix; the operand order does not
    // stand for a transpose.
    EXPECT_TRUE(test::Near(Angles(1, 2, 3) * d, d * Angles(1, 2, 3)));
    EXPECT_TRUE(
        test::Near(d * Mat4x4ToMat3x3(a) * Mat4x4ToMat3x3(b), d * (Mat4x4ToMat3x3(a) * Mat4x4ToMat3x3(b))));
}

TEST(Matrix, AffineProductIgnoresAndRestoresTheFourthColumn)
{
    m4x4 a = Affine(Angles(10, 20, 30), {1, 2, 3});
    m4x4 b = Affine(Angles(40, 50, 60), {4, 5, 6});
    const m4x4 clean = a * b;
    // Fills the fourth columns with junk. The NaN below would spread into any sum that read it,
    // even where another factor is zero.
    for (int i = 0; i < 4; ++i)
    {
        a.m[i][3] = 7.0f + i;
        b.m[i][3] = -3.0f * i;
    }
    b.m[0][3] = std::nanf("");
    m4x4 out;
    Mul4x4(a, b, out);
    EXPECT_TRUE(test::Near(out, clean));
    EXPECT_EQ(out.m[0][3], 0.0f);
    EXPECT_EQ(out.m[3][3], 1.0f);

    // The result has to be complete before it overwrites a, or later elements would be computed
    // from new values.
    Mul4x4(a, b, a); // the output may be an input
    EXPECT_TRUE(test::Near(a, clean));

    m4x4 rotationOnly;
    // Built afresh because a now holds the product. Both translations are dropped, and the junk
    // still in b must not show.
    Mul4x4Rot(Affine(Angles(10, 20, 30), {1, 2, 3}), b, rotationOnly);
    EXPECT_TRUE(test::Near(rotationOnly, Mat3x3ToMat4x4(Angles(10, 20, 30) * Angles(40, 50, 60))));
}

TEST(Matrix, PointsTakeTheTranslationAndDirectionsDoNot)
{
    const m4x4 m = Affine(Angles(90, 0, 0), {10, 20, 30});
    tVect3 out;
    // The turn takes +x to +y, and the translation then gives (10, 21, 30). VectRot4x4 stops after
    // the turn.
    EXPECT_TRUE(test::Near(VectMul4x4(xAxis, m, out), tVect3(10, 21, 30)));
    EXPECT_TRUE(test::Near(VectRot4x4(xAxis, m, out), yAxis));
    tVect3 p = xAxis;
    p *= m;
    EXPECT_TRUE(test::Near(p, tVect3(10, 21, 30)));
    tVect3 d = xAxis;
    d *= Angles(90, 0, 0);
    EXPECT_TRUE(test::Near(d, yAxis));
}

// Ignores the matrix, so a doubled vector proves that the call came through the pointer: with i3x3
// the normal result would be the input.
tVect3& DoublingTransform(const tVect3& v, const m3x3&, tVect3& out)
{
    return out = 2.0f * v;
}

TEST(Matrix, VectorTimes3x3GoesThroughTheExchangeablePointer)
{
    tVect3& (*const original)(const tVect3&, const m3x3&, tVect3&) = VectMul3x33;
    VectMul3x33 = DoublingTransform;
    tVect3 v(1, 2, 3);
    const tVect3 product = v * i3x3;
    v *= i3x3;
    // Restored before the checks, because the pointer is global and later tests use it.
    VectMul3x33 = original;
    EXPECT_EQ(product, tVect3(2, 4, 6));
    EXPECT_EQ(v, tVect3(2, 4, 6));
}

TEST(Matrix, GeneralInverseUndoesAnyRegularMatrix)
{
    // The fourth column is not 0, 0, 0, 1, so an inverse meant for rotation plus translation would
    // fail here. Both product orders are tried.
    const m4x4 projective(2, 0.5f, 0, 0.1f, -1, 3, 0.25f, 0, 0, 1, 4, -0.2f, 5, -6, 7, 1.5f);
    EXPECT_TRUE(test::Near(FullProduct(projective, InvMat(projective)), i4x4, 1e-5f));
    EXPECT_TRUE(test::Near(FullProduct(InvMat(projective), projective), i4x4, 1e-5f));

    const m4x4 rigid = Affine(Angles(33, -12, 140), {3, -2, 8});
    const tVect3 p(1, 2, 3);
    EXPECT_TRUE(test::Near((p * rigid) * InvMat(rigid), p, 1e-5f));

    // Row 1 is twice row 0, so no inverse exists. InvMat then returns exactly o4x4, as the zero
    // tolerance demands.
    const m4x4 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0);
    EXPECT_TRUE(test::Near(InvMat(singular), o4x4, 0.0f));
}

TEST(Matrix, AnglesComeBackFromTheMatrix)
{
    struct Case
    {
        float in[3];
        float out[3];
    };
    // The middle angle comes back within -90 to 90. For 30, 95, 10 that means 180 - 95 = 85, with
    // the outer angles turned by 180 to -150 and -170.
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{30, 95, 10}, {-150, 85, -170}}, // pitch beyond 90: the same rotation, told the other way
        {{-170, -45, 179}, {-170, -45, 179}},
        {{0, 0, 0}, {0, 0, 0}},
        {{180, 0, 0}, {180, 0, 0}}, // half turns: the range is (-180, 180]
        {{0, 0, 180}, {0, 0, 180}},
        {{-180, 30, -180}, {180, 30, 180}},
    };
    for (const Case& c : cases)
    {
        const m3x3 m = Angles(c.in[0], c.in[1], c.in[2]);
        float a, b, cc;
        MatToAngles(m, a, b, cc);
        EXPECT_NEAR(a, c.out[0], 2e-3f) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_NEAR(b, c.out[1], 2e-3f) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_NEAR(cc, c.out[2], 2e-3f) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        Mat2Angles(Mat3x3ToMat4x4(m), a, b, cc);
        // The 4x4 form is compared by rebuilding the rotation, not by its angles.
        EXPECT_TRUE(test::Near(Angles(a, b, cc), m, 1e-5f));
    }
}

TEST(Matrix, AVerticalThirdRowLeavesTheWholeTurnToTheFirstAngle)
{
    // With the middle angle at 90 or -90 the first and last turns share an axis, so the matrix
    // fixes only their difference or sum. The last angle is then exactly 0 and the first takes the
    // whole 15 degrees.
    const float s = std::sin(15 * DEG2RAD), c = std::cos(15 * DEG2RAD);
    struct Case
    {
        m3x3 m;
        float a, b;
    };
    const Case cases[] = {
        {{c, 0, s, -s, 0, c, 0, -1, 0}, 15, 90},   // Rz(a) Rx(90) Ry(c) for any a - c = 15
        {{c, 0, -s, -s, 0, -c, 0, 1, 0}, 15, -90}, // Rz(a) Rx(-90) Ry(c) for any a + c = 15
    };
    for (const Case& k : cases)
    {
        float a, b, cc;
        MatToAngles(k.m, a, b, cc);
        EXPECT_NEAR(a, k.a, 1e-4f);
        EXPECT_NEAR(b, k.b, 1e-4f);
        EXPECT_EQ(cc, 0.0f);
        EXPECT_TRUE(test::Near(Angles(a, b, cc), k.m));
    }
}

TEST(Matrix, AnyRotationSurvivesTheRoundTripThroughAngles)
{
    SetSrand(99);
    for (int trial = 0; trial < 500; ++trial)
    {
        const float a = RandomAngle(180), b = RandomAngle(90), c = RandomAngle(180);
        float ra, rb, rc;
        MatToAngles(Angles(a, b, c), ra, rb, rc);
        // Compares rotations instead of angles, since near a middle angle of 90 degrees quite
        // different outer angles give almost the same matrix.
        ASSERT_TRUE(test::Near(Angles(ra, rb, rc), Angles(a, b, c), 1e-5f)) << a << " " << b << " " << c;
        ASSERT_LE(std::fabs(rb), 90.0f);
        ASSERT_LE(std::fabs(ra), 180.0f);
        ASSERT_LE(std::fabs(rc), 180.0f);
    }
}

// Huge angles are reduced exactly: the builders still give the rotation of the angle modulo 360.
TEST(Matrix, EveryFiniteAngleGivesARotation)
{
    // The reduced value belongs to the float, not to the literal: 123456789 is stored as
    // 123456792, which leaves 192 after whole turns, not 189. Negative angles keep their sign.
    const struct
    {
        float angle;
        float reduced;
    } cases[] = {
        {2e9f, 200}, {-2e9f, -200}, {1e10f, 280}, {3.0e7f, 120}, {-3.0e38f, -152}, {123456789.0f, 192},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        const float reduced = c.reduced;
        m3x3 built, expected;
        EXPECT_TRUE(test::Near(built.RotZToMat3x3(c.angle), expected.RotZToMat3x3(reduced)));
        EXPECT_TRUE(test::Near(Angles(c.angle, c.angle, c.angle), Angles(reduced, reduced, reduced)));
        m4x4 axisAngle, expectedAxisAngle;
        EXPECT_TRUE(test::Near(AxisAngleToMat4x4(tVect3(1, 2, 3), axisAngle, c.angle),
                               AxisAngleToMat4x4(tVect3(1, 2, 3), expectedAxisAngle, reduced)));
        const m3x3 m = Angles(c.angle, 0, 0);
        // A row of a rotation has length 1; lost precision in the sine or cosine would show here.
        EXPECT_NEAR(VectLenSquared(m.Row(0)), 1.0f, 1e-5f);
    }
}

TEST(Matrix, DirectionOrientationHasNoRoll)
{
    struct Case
    {
        tVect3 direction;
        m3x3 expected;
    };
    // Row 2 is the normalised direction. Straight up or down leaves the heading open, and row 0 is
    // then +x; a zero direction gives the identity.
    const Case cases[] = {
        {{0, 2, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {{0, -3, 0}, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {{0, 0, 0}, i3x3},
        {{0, 0, 5}, i3x3},
        {{4, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        m3x3 m;
        EXPECT_TRUE(test::Near(DirToMat3x3(c.direction, m), c.expected))
            << testing::PrintToString(c.direction);
    }

    const tVect3 direction(1, -2, 3);
    m3x3 m;
    DirToMat3x3(direction, m);
    EXPECT_TRUE(test::Near(m.Row(2), Unit(direction)));
    // No roll means that row 0 stays horizontal, with no y component.
    EXPECT_EQ(m.m[0][1], 0.0f);
    // Row 0 x row 1 = row 2 keeps the matrix a rotation and not a mirror image.
    EXPECT_TRUE(test::Near(Cross(m.Row(0), m.Row(1)), m.Row(2)));
    EXPECT_TRUE(test::Near(m * Mat4x4ToMat3x3(InvMat(Mat3x3ToMat4x4(m))), i3x3));

    m4x4 m4, inverse;
    EXPECT_TRUE(test::Near(Dir2Mat(direction, m4), Mat3x3ToMat4x4(m)));
    DirToInvMat4x4(direction, inverse);
    EXPECT_TRUE(test::Near(m4 * inverse, i4x4));
    // The inverse of a rotation is its transpose, so the direction moves from row 2 to column 2.
    EXPECT_TRUE(test::Near(tVect3(inverse.m[0][2], inverse.m[1][2], inverse.m[2][2]), Unit(direction)));
    EXPECT_TRUE(test::Near(Dir2Mat(nullVect, m4), i4x4, 0.0f));
    EXPECT_TRUE(test::Near(DirToInvMat4x4(nullVect, m4), i4x4, 0.0f));
}

TEST(Matrix, AxisAngleTurnsAboutTheAxis)
{
    m4x4 m, rotZ;
    // The axis need not have unit length: (0, 0, 5) turns like +z. A zero axis gives the identity.
    EXPECT_TRUE(test::Near(AxisAngleToMat4x4(tVect3(0, 0, 5), m, 30), rotZ.RotZToMat4x4(30)));
    EXPECT_TRUE(test::Near(AxisAngleToMat4x4(xAxis, m, 90), Mat3x3ToMat4x4(Angles(0, 90, 0))));
    EXPECT_TRUE(test::Near(AxisAngleToMat4x4(nullVect, m, 30), i4x4, 0.0f));

    const tVect3 axis = Unit(tVect3(1, 2, -2));
    AxisAngleToMat4x4(tVect3(1, 2, -2), m, 120);
    // Points on the axis stay where they are.
    EXPECT_TRUE(test::Near(axis * m, axis));
    // A unit vector at right angles to the axis shows the full turn: its dot product with the
    // turned copy is the cosine. The cross product below gives the sine along the axis, which also
    // fixes the sense of the turn.
    const tVect3 across = Unit(Cross(axis, xAxis));
    EXPECT_NEAR(Dot(across * m, across), -0.5f, 1e-6f); // cos 120
    EXPECT_TRUE(test::Near(Cross(across, across * m), axis * std::sin(120 * DEG2RAD)));
}
} // namespace
