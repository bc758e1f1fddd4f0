// The box-box pair test: separating axes over the fifteen candidates, then either the meeting point
// of two edges or the incident face clipped against the reference face, culled to the room.
#include "physics/contacts/pair_tests.h"

#include <cmath>

namespace COLLISION_BRUTE
{
namespace
{
constexpr float kPi = 3.1415927f;
// Shorter cross products than this come from edges too close to parallel to give an axis.
constexpr float kMinEdgeAxis = 1e-5f;
// Clipping a convex quadrilateral against one side adds at most one corner, so four corners and
// four sides give at most 4 + 4 = 8 points. The point arrays below are sized by this.
constexpr int kMaxClipPoints = 8;

// A box's placement in world space. The tests below work with half sizes, while GetDims gives full
// ones, and they rely on the axes being unit length and perpendicular.
struct tOrientedBox
{
    tVect3 p;
    tVect3 axis[3];
    tVect3 half;

    explicit tOrientedBox(const cCollGeom& g)
    {
        p = g.Position();
        for (int i = 0; i < 3; ++i)
            axis[i] = g.Axis(i);
        half = static_cast<const cCollBox&>(g).GetDims() * 0.5f;
    }
    // Half the box's extent along a direction.
    float Extent(const tVect3& n) const
    {
        return half.x * std::fabs(Dot(n, axis[0])) + half.y * std::fabs(Dot(n, axis[1])) +
               half.z * std::fabs(Dot(n, axis[2]));
    }
};

// The axis of least penetration found so far: its code (1 to 15), world direction and separation.
struct tBestAxis
{
    // Codes 1 to 3 are the first box's axes, 4 to 6 the second's, and 7 + 3 * i + j the cross
    // product of axis i of the first with axis j of the second. Code 12 decodes to (12 - 7) / 3 =
    // 1 and (12 - 7) % 3 = 2. Zero means that no axis has been kept.
    int code = 0;
    tVect3 normal = nullVect;
    float s = -9999999.0f;
};

// 0 when a separating axis exists; otherwise the best axis. The separations are taken in the
// first box's frame from the matrix of axis dot products, each axis in closed form.
bool FindBestAxis(const tOrientedBox& a, const tOrientedBox& b, const tVect3& delta, tBestAxis& best)
{
    float R[3][3], Q[3][3], d[3];
    for (int i = 0; i < 3; ++i)
    {
        d[i] = Dot(a.axis[i], delta);
        for (int j = 0; j < 3; ++j)
        {
            R[i][j] = Dot(a.axis[i], b.axis[j]);
            Q[i][j] = std::fabs(R[i][j]);
        }
    }
    for (int i = 0; i < 3; ++i)
    {
        // Centre distance along the axis less the reach of both boxes. Aligned cubes of half size
        // 1 with centres 1.5 apart along x give 1.5 - 2 = -0.5 for x and -2 for y and z, so x
        // stays the best.
        const float s =
            std::fabs(d[i]) - (a.half[i] + b.half[0] * Q[i][0] + b.half[1] * Q[i][1] + b.half[2] * Q[i][2]);
        // The negated comparison makes NaN end the test as well; boxes that just touch, at s = 0,
        // go on.
        if (!(s <= 0.0f)) return false;
        if (s > best.s) best = {1 + i, a.axis[i], s};
    }
    for (int j = 0; j < 3; ++j)
    {
        const float projection = R[0][j] * d[0] + R[1][j] * d[1] + R[2][j] * d[2];
        const float s = std::fabs(projection) -
                        (a.half[0] * Q[0][j] + a.half[1] * Q[1][j] + a.half[2] * Q[2][j] + b.half[j]);
        if (!(s <= 0.0f)) return false;
        if (s > best.s) best = {4 + j, b.axis[j], s};
    }
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // u_i x v_j in the first box's frame: component i1 is -R[i2][j], component i2 R[i1][j].
            const float l = std::sqrt(R[i1][j] * R[i1][j] + R[i2][j] * R[i2][j]);
            if (!(l > kMinEdgeAxis)) continue;
            const float extent =
                a.half[i1] * Q[i2][j] + a.half[i2] * Q[i1][j] + b.half[j1] * Q[i][j2] + b.half[j2] * Q[i][j1];
            // Distance and extent both carry the length l of the unnormalised cross product.
            // Dividing by it makes s a true distance that can be compared with the face
            // separations.
            const float s = (std::fabs(R[i1][j] * d[i2] - R[i2][j] * d[i1]) - extent) / l;
            if (!(s <= 0.0f)) return false;
            // As s is not positive here, the factor makes an edge axis win only when it is clearly
            // shallower. Against a best of -0.1, an edge at -0.096 counts as -0.1008 and loses,
            // while one at -0.09 counts as -0.0945 and wins. The unscaled s is stored because it
            // becomes the depth.
            if (1.05f * s > best.s)
                best = {7 + 3 * i + j, (a.axis[i2] * R[i1][j] - a.axis[i1] * R[i2][j]) / l, s};
        }
    }
    // From here the normal runs from the first box towards the second; both contact writers negate
    // it so that their contacts point into the first.
    if (Dot(best.normal, delta) < 0.0f) best.normal = -best.normal;
    return best.code != 0;
}

int EdgeContact(const tOrientedBox& a, const tOrientedBox& b, const tBestAxis& best,
                tPhysContactGeomParam& out)
{
    // pa becomes the corner of the first box furthest along the normal and pb the corner of the
    // second furthest against it. The two touching edges run through these corners.
    tVect3 pa = a.p, pb = b.p;
    for (int j = 0; j < 3; ++j)
    {
        pa += a.axis[j] * (Dot(best.normal, a.axis[j]) > 0.0f ? a.half[j] : -a.half[j]);
        pb += b.axis[j] * (Dot(best.normal, b.axis[j]) > 0.0f ? -b.half[j] : b.half[j]);
    }
    const tVect3& ua = a.axis[(best.code - 7) / 3];
    const tVect3& ub = b.axis[(best.code - 7) % 3];
    const tVect3 w = pa - pb;
    const float k = Dot(ua, ub);
    const float det = 1.0f - k * k;
    float alpha = 0.0f, beta = 0.0f;
    // Closest points of the two edge lines, with alpha and beta measured from the corners. They
    // solve alpha - k * beta = -qa and beta - k * alpha = qb; without a positive determinant the
    // corners themselves are used.
    if (det > 0.0f)
    {
        const float qa = Dot(ua, w), qb = Dot(ub, w);
        alpha = (k * qb - qa) / det;
        beta = (qb - k * qa) / det;
    }
    SetContact(out, (pa + ua * alpha + pb + ub * beta) * 0.5f, -best.normal, -best.s);
    return 1;
}

// A point in the plane of the reference face, measured from the face's centre along its two edge
// directions.
struct tPoint2
{
    float x, y;
};

// Clips the polygon against |coordinate| < h on one axis, one side at a time; stops at 8 points.
int ClipSide(const tPoint2* in, int n, tPoint2* out, int axis, float sign, float h)
{
    int m = 0;
    auto coord = [axis](const tPoint2& p) { return axis == 0 ? p.x : p.y; };
    for (int i = 0; i < n && m < kMaxClipPoints; ++i)
    {
        const tPoint2& p = in[i];
        const tPoint2& q = in[(i + 1) % n];
        // Distances inside the side. A point exactly on it has dp = 0 and is not kept itself, but
        // it returns as the crossing at t = 0 or t = 1, so a polygon that fits the rectangle
        // exactly keeps its four corners.
        const float dp = h - sign * coord(p), dq = h - sign * coord(q);
        if (dp > 0.0f) out[m++] = p;
        if (m < kMaxClipPoints && (dp > 0.0f) != (dq > 0.0f))
        {
            const float t = dp / (dp - dq);
            out[m++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
    }
    return m;
}

// Clips in place, so poly needs room for kMaxClipPoints entries. Each pass writes to scratch
// because ClipSide still reads later points, and the first one again, while it emits.
int ClipToRect(tPoint2* poly, int n, float h1, float h2)
{
    tPoint2 scratch[kMaxClipPoints];
    for (int axis = 0; axis < 2; ++axis)
    {
        const float h = axis == 0 ? h1 : h2;
        for (float sign : {-1.0f, 1.0f})
        {
            n = ClipSide(poly, n, scratch, axis, sign, h);
            for (int i = 0; i < n; ++i)
                poly[i] = scratch[i];
            if (n == 0) return 0;
        }
    }
    return n;
}

tPoint2 Centroid(const tPoint2* p, int n)
{
    if (n == 1) return p[0];
    if (n == 2) return {0.5f * (p[0].x + p[1].x), 0.5f * (p[0].y + p[1].y)};
    float area = 0.0f, cx = 0.0f, cy = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const tPoint2& a = p[i];
        const tPoint2& b = p[(i + 1) % n];
        const float cross = a.x * b.y - b.x * a.y;
        area += cross;
        cx += (a.x + b.x) * cross;
        cy += (a.y + b.y) * cross;
    }
    // The sum is twice the signed area, hence the factor 3 rather than 6, and the winding cancels
    // out. A unit square from the origin sums to area 2 and cx 3, giving 3 / 6 = 0.5. Slivers fall
    // through to the plain average.
    if (std::fabs(area) > 1e-12f) return {cx / (3.0f * area), cy / (3.0f * area)};
    cx = cy = 0.0f;
    for (int i = 0; i < n; ++i)
        cx += p[i].x, cy += p[i].y;
    return {cx / float(n), cy / float(n)};
}

float WrapAngle(float a)
{
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a <= -kPi)
        a += 2.0f * kPi;
    return a;
}

// Picks `room` of the n points: the deepest, then those nearest to evenly spread angles about
// the centroid.
int Cull(const tPoint2* p, const float* depth, int n, int room, int* pick)
{
    // Needs room to be below n, as its caller ensures; otherwise the search below would run out of
    // unused points and index with -1.
    int deepest = 0;
    for (int i = 1; i < n; ++i)
        if (depth[i] > depth[deepest]) deepest = i;
    const tPoint2 c = Centroid(p, n);
    float angle[kMaxClipPoints];
    bool used[kMaxClipPoints] = {};
    for (int i = 0; i < n; ++i)
        angle[i] = std::atan2(p[i].y - c.y, p[i].x - c.x);
    pick[0] = deepest;
    used[deepest] = true;
    for (int j = 1; j < room; ++j)
    {
        // With room 4 the targets lie a quarter turn apart, starting from the deepest point's own
        // angle.
        const float target = WrapAngle(angle[deepest] + float(j) * 2.0f * kPi / float(room));
        int best = -1;
        float bestDiff = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            if (used[i]) continue;
            const float diff = std::fabs(WrapAngle(angle[i] - target));
            if (best < 0 || diff < bestDiff) best = i, bestDiff = diff;
        }
        pick[j] = best;
        used[best] = true;
    }
    return room;
}

int FaceContacts(const tOrientedBox& a, const tOrientedBox& b, const tBestAxis& best,
                 tPhysContactGeomParam* out, int room)
{
    const bool firstIsRef = best.code <= 3;
    const tOrientedBox& ref = firstIsRef ? a : b;
    const tOrientedBox& inc = firstIsRef ? b : a;
    // N points out of the reference box towards the incident one, whichever of the two is the
    // first.
    const tVect3 N = firstIsRef ? best.normal : -best.normal;
    const int k = (best.code - 1) % 3;

    // The incident face: the one most facing the reference box.
    float m[3];
    for (int i = 0; i < 3; ++i)
        m[i] = std::fabs(Dot(N, inc.axis[i]));
    int face;
    if (m[1] > m[0])
        face = m[1] > m[2] ? 1 : 2;
    else
        face = m[0] > m[2] ? 0 : 2;
    const int ia = face == 0 ? 1 : 0, ib = face == 2 ? 1 : 2;
    // Picks the side of the incident box whose outward normal opposes N. The centre that follows
    // is relative to the reference box, as are the points built from it until ref.p is added back.
    const float toward = Dot(N, inc.axis[face]) < 0.0f ? inc.half[face] : -inc.half[face];
    const tVect3 centre = inc.p - ref.p + inc.axis[face] * toward;

    const int r1 = k == 0 ? 1 : 0, r2 = k == 2 ? 1 : 2;
    const tVect3 &e1 = ref.axis[r1], &e2 = ref.axis[r2];
    const tVect3 sa = inc.axis[ia] * inc.half[ia], sb = inc.axis[ib] * inc.half[ib];
    tPoint2 poly[kMaxClipPoints];
    // Neighbouring rows differ in one sign, so the corners run round the face in order, as
    // ClipSide needs to walk its edges.
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i)
    {
        const tVect3 corner = centre + sa * signs[i][0] + sb * signs[i][1];
        poly[i] = {Dot(corner, e1), Dot(corner, e2)};
    }
    const int n = ClipToRect(poly, 4, ref.half[r1], ref.half[r2]);

    // Back onto the incident face: solve for its two parameters.
    const float m11 = Dot(e1, inc.axis[ia]), m12 = Dot(e1, inc.axis[ib]);
    const float m21 = Dot(e2, inc.axis[ia]), m22 = Dot(e2, inc.axis[ib]);
    const float det = m11 * m22 - m12 * m21;
    // A zero determinant means that the incident face is seen edge-on, and the clipped points
    // cannot be carried back onto it.
    if (!(std::fabs(det) > 0.0f)) return 0;
    const float c1 = Dot(centre, e1), c2 = Dot(centre, e2);
    tPoint2 kept[kMaxClipPoints];
    tVect3 point[kMaxClipPoints];
    float depth[kMaxClipPoints];
    int nk = 0;
    for (int i = 0; i < n; ++i)
    {
        const float x = poly[i].x - c1, y = poly[i].y - c2;
        const float s = (m22 * x - m12 * y) / det, t = (m11 * y - m21 * x) / det;
        const tVect3 p = centre + inc.axis[ia] * s + inc.axis[ib] * t;
        // Depth below the reference face. With a half size of 1, a point at 0.9 along N is 0.1
        // deep, and one at 1.2 gives -0.2 and is dropped.
        const float d = ref.half[k] - Dot(N, p);
        if (!(d >= 0.0f)) continue;
        kept[nk] = poly[i];
        point[nk] = p + ref.p;
        depth[nk++] = d;
    }
    int pick[kMaxClipPoints];
    int count = nk;
    if (nk > room)
        count = Cull(kept, depth, nk, room, pick);
    else
        for (int i = 0; i < nk; ++i)
            pick[i] = i;
    for (int i = 0; i < count; ++i)
        SetContact(out[i], point[pick[i]], -best.normal, depth[pick[i]]);
    return count;
}
} // namespace

// Returns the number of contacts written, 0 when the boxes are apart. An edge axis gives one
// contact, a face axis up to room of them, with normals into the first box.
int BoxBoxContacts(const cCollGeom& first, const cCollGeom& second, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const tOrientedBox a(first), b(second);
    const tVect3 delta = b.p - a.p;
    tBestAxis best;
    if (!FindBestAxis(a, b, delta, best)) return 0;
    if (best.code >= 7) return EdgeContact(a, b, best, out[0]);
    return FaceContacts(a, b, best, out, room < kMaxClipPoints ? room : kMaxClipPoints);
}
} // namespace COLLISION_BRUTE
