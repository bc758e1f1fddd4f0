// Segment and box tests, and barycentric mapping between triangles.
#include "quorblet/model_geometry.h"

#include "quorblet/matrix.h"

#include <cmath>

namespace
{
// Tests segments against triangles and boxes, and carries points from one triangle to another.
// RayHitTriangle cuts the segment with the triangle's plane, then drops the normal's dominant axis
// and checks the hit against the three edges in 2D. ModelMorphPoint uses this determinant to
// reject an unusable source triangle and, through ModelComputeBarycentric, to get the weights it
// applies to the target's corners. The functions share no state.
float Det(const tVect3& a, const tVect3& b, const tVect3& c)
{
    return Dot(a, Cross(b, c));
}

// The two axes kept when the normal's dominant one is dropped, in cyclic order after it.
void ProjectionAxes(const tVect3& n, int& u, int& v)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Dropping the largest component keeps the projected triangle from collapsing to a line: a
    // normal of (0, 0, -1) drops 2 and keeps 0 and 1.
    const int dropped = (az > ax && az > ay) ? 2 : (ax > ay ? 0 : 1);
    u = (dropped + 1) % 3;
    v = (dropped + 2) % 3;
}

float Axis(const tVect3& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

float Edge(const tVect3& from, const tVect3& to, const tVect3& p, int u, int v)
{
    return (Axis(to, u) - Axis(from, u)) * (Axis(p, v) - Axis(from, v)) -
           (Axis(to, v) - Axis(from, v)) * (Axis(p, u) - Axis(from, u));
}
} // namespace

int RayHitTriangle(const tVect3& p0, const tVect3& p1, const tVect3& a, const tVect3& b, const tVect3& c,
                   tVect3* point, tVect3* normal)
{
    const tVect3 n = Cross(a - b, b - c);
    const float d = Dot(n, a);
    const float s0 = Dot(n, p0) - d;
    // The start must lie strictly in front of the plane, so hits from behind are refused. A
    // triangle without area has a zero normal, gives 0 here and is refused too.
    if (s0 <= 0.0f) return 0;
    const float s1 = Dot(n, p1) - d;
    if (s1 > 0.0f) return 0;
    // s0 > 0 >= s1 keeps the divisor positive; s0 = 3 and s1 = -1 put the hit 3/4 of the way
    // along.
    const tVect3 hit = p0 + (p1 - p0) * (s0 / (s0 - s1));
    int u, v;
    ProjectionAxes(n, u, v);
    const float e0 = Edge(a, b, hit, u, v), e1 = Edge(b, c, hit, u, v), e2 = Edge(c, a, hit, u, v);
    // The projection can reverse the winding, so either sign will do as long as the edges agree; 0
    // means on an edge and counts as inside.
    const bool inside = (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f) || (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f);
    if (!inside) return 0;
    if (point) *point = hit;
    // Not normalised: its length is twice the triangle's area.
    if (normal) *normal = n;
    return 1;
}

int RayHitTriangle(const tVect3& p0, const tVect3& p1, const tVect3& a, const tVect3& b, const tVect3& c)
{
    return RayHitTriangle(p0, p1, a, b, c, nullptr, nullptr);
}

// Shortens its own copies of the end points plane by plane. The distances a and b are positive
// outside the plane: with a minimum of 0, a start at -1 and an end at 3 give a = 1 and b = -3, and
// the start moves 1/4 of the way, to 0. A start already inside the box comes back as the entry.
int ClipSegmentAABB(tVect3 p0, tVect3 p1, const tAABB* box, tVect3* entry)
{
    for (int plane = 0; plane < 6; ++plane)
    {
        const int axis = plane % 3;
        const bool isMin = plane < 3;
        const float limit = Axis(isMin ? box->min : box->max, axis);
        const float a = isMin ? limit - Axis(p0, axis) : Axis(p0, axis) - limit;
        const float b = isMin ? limit - Axis(p1, axis) : Axis(p1, axis) - limit;
        if (a * b >= 0.0f)
        {
            if (a > 0.0f) return 0;
            continue;
        }
        if (a > 0.0f)
            p0 = p0 + (p1 - p0) * (a / (a - b));
        else
            p1 = p1 + (p0 - p1) * (b / (b - a));
    }
    if (entry) *entry = p0;
    return 1;
}

// Twice the triangle's area, negative for counter-clockwise corners with y up: (0,0), (1,0), (0,1)
// give -1.
float SignedArea2D(const tVect2& a, const tVect2& b, const tVect2& c)
{
    return (b.x - a.x) * (b.y - c.y) - (b.y - a.y) * (b.x - c.x);
}

// Cramer's rule: each weight is the determinant with p in place of that corner, over det. The
// caller passes the determinant of tri and makes sure it is not 0.
int ModelComputeBarycentric(const tVect3* tri, float det, const tVect3& p, tVect3& out)
{
    out = tVect3(Det(p, tri[1], tri[2]), Det(tri[0], p, tri[2]), Det(tri[0], tri[1], p)) * (1.0f / det);
    return 1;
}

int ModelMorphPoint(const tVect3* from, const tVect3* to, const tVect3& p, tVect3& out)
{
    const float det = Det(from[0], from[1], from[2]);
    // A determinant near 0 means the corners and the origin lie nearly in one plane, where the
    // weights cannot be solved; out is then left untouched.
    if (std::fabs(det) < 1e-7f) return 0;
    tVect3 coordinates;
    ModelComputeBarycentric(from, det, p, coordinates);
    m3x3 rows;
    for (int row = 0; row < 3; ++row)
        rows.SetRow(row, to[row]);
    VectMul3x33(coordinates, rows, out);
    return 1;
}

m4x4 ModelMatInv(const m4x4& matrix)
{
    return InvMat(matrix);
}

m3x3 ModelMatInv(const m3x3& matrix)
{
    // The rotation part of a 4x4 matrix without translation inverts on its own.
    m4x4 whole(matrix.m[0][0], matrix.m[0][1], matrix.m[0][2], 0, matrix.m[1][0], matrix.m[1][1],
               matrix.m[1][2], 0, matrix.m[2][0], matrix.m[2][1], matrix.m[2][2], 0, 0, 0, 0, 1);
    const m4x4 inverse = InvMat(whole);
    m3x3 result;
    for (int row = 0; row < 3; ++row)
        result.SetRow(row, inverse.Row(row));
    return result;
}
