// Matrix products behind the exported function pointers, and the general 4x4 inverse.
#include "quorblet/matrix.h"

namespace
{
// Supplies matrix products through replaceable function pointers and inverts general 4x4 matrices
// by cofactors. The inverse does its arithmetic in double and narrows to float only at the end.
m3x3& Mul3x3(const m3x3& a, const m3x3& b, m3x3& out)
{
    return out = a * b;
}
} // namespace

// Both pointers start with the address of a function, which is constant initialisation, so they
// can be called even from the constructors of other globals.
m3x3& (*Mul3x31)(const m3x3& a, const m3x3& b, m3x3& out) = Mul3x3;
tVect3& (*VectMul3x33)(const tVect3& v, const m3x3& m, tVect3& out) = VectMul3x3Default;

// Cofactors from the 2x2 minors of the top two and the bottom two rows, in double precision.
m4x4 InvMat(const m4x4& m)
{
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m.m[i][j];

    // s0 to s5 take the column pairs 01, 02, 03, 12, 13, 23 of the top rows; c0 to c5 take the
    // same pairs of the bottom rows.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    // Each s is paired with the c of the two remaining columns, so the indices add up to 5. For
    // diag(2, 1, 1, 1) only s0 = 2 and c5 = 1 count: det is 2 and inv[0][0] is 1 * 1 / 2 = 0.5.
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Only an exact zero counts as singular; a tiny determinant still goes through the division.
    if (det == 0.0) return o4x4;
    const double r = 1.0 / det;

    const double inv[4][4] = {
        {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * r, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * r,
         (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * r, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * r},
        {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * r, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * r,
         (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * r, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * r},
        {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * r, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * r,
         (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * r, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * r},
        {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * r, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * r,
         (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * r, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * r},
    };
    m4x4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = static_cast<float>(inv[i][j]);
    return out;
}
