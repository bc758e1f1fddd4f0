// Mass records against closed forms, and the rigid maths they rest on.
#include "rigid/rigid_fixtures.h"

#include "quorblet/byte_stream.h"
#include "quorblet/phys_mass.h"

#include <cstring>
#include <numbers>

namespace
{
using namespace PHYSICS;
using rigid_test::cDice;

constexpr float kPi = std::numbers::pi_v<float>;

// Takes the three moments first, then the products 12, 13 and 23, and mirrors them into a
// symmetric matrix with four floats per row. The fourth column is padding and is not compared.
void ExpectInertia(const cPhysMass& mass, float i11, float i22, float i33, float i12, float i13, float i23,
                   float tolerance)
{
    const float expected[12] = {i11, i12, i13, 0, i12, i22, i23, 0, i13, i23, i33, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(mass.m_mInertia[i * 4 + j], expected[i * 4 + j], tolerance) << i << "," << j;
}

TEST(RigidMass, ShapesMatchClosedForms)
{
    cPhysMass box;
    // Density 2 and sides 1, 2, 3 give a mass of 12. Each moment is m / 12 times the sum of the
    // other two sides squared, so x gets 4 + 9 = 13.
    box.SetBox(2.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(box.m_fMass, 12.0f);
    ExpectInertia(box, 12 * 13 / 12.0f, 12 * 10 / 12.0f, 12 * 5 / 12.0f, 0, 0, 0, 1e-5f);

    cPhysMass sphere;
    sphere.SetSphere(3.0f, 0.5f);
    const float m = 3.0f * 4.0f / 3.0f * kPi * 0.125f;
    EXPECT_FLOAT_EQ(sphere.m_fMass, m);
    ExpectInertia(sphere, 0.1f * m, 0.1f * m, 0.1f * m, 0, 0, 0, 1e-6f);

    // A capsule along y: the cylinder and the two caps.
    cPhysMass capsule;
    // The length of 2 leaves out the caps. Together they make one sphere of radius 0.5, so the
    // mass is about 1.571 + 0.524.
    capsule.SetCylinder(1.0f, 1, 0.5f, 2.0f);
    const float m1 = kPi * 0.25f * 2.0f, m2 = 4.0f / 3.0f * kPi * 0.125f;
    EXPECT_FLOAT_EQ(capsule.m_fMass, m1 + m2);
    const float across = m1 * (0.25f * 0.25f + 4.0f / 12.0f) + m2 * (0.4f * 0.25f + 0.5f * 4.0f);
    ExpectInertia(capsule, across, (0.5f * m1 + 0.4f * m2) * 0.25f, across, 0, 0, 0, 1e-5f);
    EXPECT_FLOAT_EQ(CapsuleVolume(0.5f, 2.0f), m1 + m2);
}

TEST(RigidMass, ParallelAxisShiftAndRotation)
{
    cPhysMass mass;
    mass.SetBox(1.0f, 1.0f, 2.0f, 3.0f);
    const float m = mass.m_fMass;
    const float t[3] = {0.5f, -1.0f, 2.0f};
    cPhysMass shifted = mass;
    shifted.AdjustCenter(t);
    // I + m (|t|^2 E - t t^T) about the old reference point.
    const float tt = 0.25f + 1.0f + 4.0f;
    // With m = 6 and tt = 5.25 the moments go from 6.5, 5 and 2.5 to 36.5, 30.5 and 10, and the
    // products become 3, -6 and 12.
    ExpectInertia(shifted, mass.m_mInertia[0] + m * (tt - 0.25f), mass.m_mInertia[5] + m * (tt - 1.0f),
                  mass.m_mInertia[10] + m * (tt - 4.0f), -m * (0.5f * -1.0f), -m * (0.5f * 2.0f),
                  -m * (-1.0f * 2.0f), 1e-4f);
    EXPECT_FLOAT_EQ(shifted.m_vCenter[2], 2.0f);
    EXPECT_TRUE(shifted.IsValid());

    // A quarter turn about z swaps the x and y moments and turns the centre.
    float R[12];
    float q[4];
    // A quarter turn about z takes (x, y) to (-y, x), so the centre (0.5, -1) lands on (1, 0.5).
    rigid_test::AxisAngle(q, 0, 0, 1, 0.5f * kPi);
    QuatToRot(q, R);
    cPhysMass turned = shifted;
    turned.AdjustRot(R);
    EXPECT_NEAR(turned.m_mInertia[0], shifted.m_mInertia[5], 1e-4f);
    EXPECT_NEAR(turned.m_mInertia[5], shifted.m_mInertia[0], 1e-4f);
    EXPECT_NEAR(turned.m_vCenter[0], 1.0f, 1e-6f);
    EXPECT_NEAR(turned.m_vCenter[1], 0.5f, 1e-6f);

    cPhysMass scaled = mass;
    // AdjustMass takes the new total, not a factor: 12 here, which doubles a mass of 6 and its
    // moments.
    scaled.AdjustMass(2.0f * m);
    EXPECT_FLOAT_EQ(scaled.m_mInertia[0], 2.0f * mass.m_mInertia[0]);
}

TEST(RigidMass, ValidityChecks)
{
    EXPECT_FALSE(cPhysMass().IsValid());
    cPhysMass zero;
    zero.SetZero();
    EXPECT_FALSE(zero.IsValid());
    cPhysMass flat;
    const float centre[3] = {0, 0, 0};
    flat.SetParams(1.0f, centre, 1.0f, 1.0f, -1.0f, 0, 0, 0);
    EXPECT_FALSE(flat.IsValid());
    // Inertia fine about the reference point but not about a far-off centre of mass.
    cPhysMass offset;
    const float far[3] = {10.0f, 0, 0};
    // Moving a unit mass's reference point 10 along x accounts for 100 of the y and z moments.
    // About the centre of mass they would be 1 - 100 = -99, which no real body has.
    offset.SetParams(1.0f, far, 1.0f, 1.0f, 1.0f, 0, 0, 0);
    EXPECT_FALSE(offset.IsValid());
    cPhysMass box;
    box.SetBox(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(box.IsValid());
}

TEST(RigidMass, RecordRoundTripAndShortStream)
{
    cPhysMass mass;
    mass.SetCylinder(2.0f, 2, 0.3f, 1.0f);
    cByteStream stream;
    EXPECT_EQ(mass.Save(stream), 64);
    EXPECT_EQ(stream.GetSize(), 64u);
    stream.Rewind();
    cPhysMass loaded;
    EXPECT_EQ(loaded.Load(stream), 64);
    EXPECT_EQ(std::memcmp(loaded.m_mInertia, mass.m_mInertia, sizeof mass.m_mInertia), 0);

    cByteStream shortStream;
    // Only 40 of the record's 64 bytes are supplied. Load must then return 0 and leave the sphere
    // set below as it was, while the stream itself stays valid.
    shortStream.InternalWrite(40, stream.GetBuf());
    shortStream.Rewind();
    cPhysMass untouched;
    untouched.SetSphere(1.0f, 1.0f);
    EXPECT_EQ(untouched.Load(shortStream), 0);
    EXPECT_FLOAT_EQ(untouched.m_fMass, 4.0f / 3.0f * kPi);
    EXPECT_TRUE(shortStream.IsValid());
}

TEST(RigidMath, QuaternionRotationRoundTripOnEveryBranch)
{
    // Half turns about x, y and z have negative traces and pick each branch of the conversion.
    const float cases[][4] = {{1, 0, 0, kPi},  {0, 1, 0, kPi},  {0, 0, 1, kPi}, {1, 2, 3, 0.7f},
                              {1, 1, 0, 2.9f}, {0, 1, 1, 3.0f}, {1, 0, 1, 2.8f}};
    for (const auto& c : cases)
    {
        float q[4], R[12], back[4], R2[12];
        // The axes in the table need not be unit length, since AxisAngle divides by the length.
        // The 0.7 turn has a trace of about 2.53 and covers the positive branch.
        rigid_test::AxisAngle(q, c[0], c[1], c[2], c[3]);
        QuatToRot(q, R);
        RotToQuat(R, back);
        QuatToRot(back, R2);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(R2[i * 4 + j], R[i * 4 + j], 2e-6f);
        // q and -q describe the same rotation, and RotToQuat may return either, so the signs are
        // aligned before the components are compared.
        const float sign =
            (q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3]) < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(sign * back[i], q[i], 2e-6f);
    }
}

TEST(RigidMath, PositiveDefiniteInverse)
{
    cDice dice(7);
    for (int n : {1, 3, 5})
    {
        const int s = PadRows(n);
        std::vector<float> B(n * n), A(n * s, 0.0f), Ainv(n * s, 0.0f);
        for (float& b : B)
            b = dice.Uniform(-1, 1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                // Adding n to the diagonal keeps every eigenvalue at n or above. The matrix is
                // then well conditioned, and its product with the inverse can meet 1e-5 in single
                // precision.
                float sum = i == j ? float(n) : 0.0f;
                for (int k = 0; k < n; ++k)
                    sum += B[i * n + k] * B[j * n + k];
                A[i * s + j] = sum;
            }
        // Asserted rather than expected, because the product below means nothing if the inversion
        // failed.
        ASSERT_TRUE(InvertPDMatrix(A.data(), Ainv.data(), n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                float sum = 0;
                for (int k = 0; k < n; ++k)
                    sum += A[i * s + k] * Ainv[k * s + j];
                EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f);
            }
    }
    // The diagonal is positive, but the upper block has determinant 1 - 4 = -3, so looking at the
    // diagonal alone would not catch it.
    const float indefinite[12] = {1, 2, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_FALSE(IsPositiveDefinite(indefinite, 3));
}

TEST(RigidMath, HelpersAtTheirEdges)
{
    // A single row is left unpadded; larger counts round up to a multiple of four, and 8 stays 8.
    EXPECT_EQ(PadRows(1), 1);
    EXPECT_EQ(PadRows(2), 4);
    EXPECT_EQ(PadRows(5), 8);
    EXPECT_EQ(PadRows(8), 8);
    // At a length of about 0.0014 this is too short to give a direction, so NormalizeQuat falls
    // back to the identity instead of scaling it to (0.707, 0.707, 0, 0).
    float q[4] = {0.001f, 0.001f, 0, 0};
    NormalizeQuat(q);
    EXPECT_EQ(q[0], 1.0f);
    EXPECT_EQ(q[1], 0.0f);
    // dq = 1/2 (0, w) q for q = identity is (0, w / 2).
    const float w[3] = {1, 2, 3}, identity[4] = {1, 0, 0, 0};
    float dq[4];
    QuatDerivative(w, identity, dq);
    EXPECT_FLOAT_EQ(dq[0], 0.0f);
    EXPECT_FLOAT_EQ(dq[3], 1.5f);
}
} // namespace
