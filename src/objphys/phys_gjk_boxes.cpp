// Two oriented boxes by GJK with Johnson's distance sub-algorithm: the simplex of points of the
// boxes' difference closest to the origin, its sub-determinants cached between iterations; and a
// contact taken from the witness point on the first box.
#include "quorblet/physics_object_overlap.h"

#include <cmath>

namespace
{
// Once s.iterations passes this, GjkBoxBox stops refining and still answers 1, with witness points
// from the last simplex.
constexpr unsigned kMaxIterations = 100;
// Compared with a squared length, so v counts as zero below a length of 1e-7.
constexpr float kZero2 = 1e-14f;
constexpr float kSnap = 0.5f;
constexpr float kTinyHalf = 1e-6f;

tVect3 ToFrame(const _tBox& box, const tVect3& d)
{
    return tVect3(Dot(d, box.axis[0]), Dot(d, box.axis[1]), Dot(d, box.axis[2]));
}

tVect3 FromFrame(const _tBox& box, const tVect3& local)
{
    return box.axis[0] * local.x + box.axis[1] * local.y + box.axis[2] * local.z;
}

bool IsZero(const tVect3& v)
{
    return Dot(v, v) < kZero2;
}

float& Det(tGjkState& s, int mask, int i)
{
    return s.subDets[mask][i];
}

// Needs one of the four low bits clear. GjkBoxBox leaves its loop at mask 15, so at most three are
// set here; mask 5 gives slot 1.
int LowestFreeSlot(int mask)
{
    int slot = 0;
    while (mask & (1 << slot))
        ++slot;
    return slot;
}
} // namespace

void BoxSupportLocal(tVect3& out, const _tBox& box, const tVect3& d)
{
    for (int i = 0; i < 3; ++i)
        out[i] = d[i] < 0.0f ? -box.halfSize[i] : box.halfSize[i];
}

// A unit vector has a component of at least 0.577, so something survives: about (0.9, 0.4, 0.1)
// becomes (1, 0, 0), while (0.8, 0.6, 0) stays. A zero vector is left alone.
void SnapToAxes(tVect3& v)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) < kSnap) v[i] = 0.0f;
    if (VectLen(v) != 0.0f) VectNor(v);
}

// subDets[mask][i] is the unnormalised weight of point i in the subset's point closest to the
// origin. Only subsets holding the new point n are recomputed; the rest stay valid because their
// slots have not been overwritten.
void GjkUpdateDeterminants(tGjkState& s)
{
    const int n = s.newIndex, b = s.newBit, S = s.simplexMask;
    auto& D = s.dots;
    const tVect3* y = s.diffPoints;
    for (int i = 0; i < 4; ++i)
        if (S & (1 << i)) D[i][n] = D[n][i] = Dot(y[i], y[n]);
    D[n][n] = Dot(y[n], y[n]);
    Det(s, b, n) = 1.0f;
    for (int j = 0; j < 4; ++j)
    {
        if (!(S & (1 << j))) continue;
        const int x2 = (1 << j) | b;
        // On a line with y[j] = -1 and y[n] = 3, the weights are 9 + 3 = 12 for j and 1 + 3 = 4
        // for n, and (12 * -1 + 4 * 3) / 16 = 0, the origin itself.
        Det(s, x2, j) = D[n][n] - D[n][j];
        Det(s, x2, n) = D[j][j] - D[j][n];
        for (int k = 0; k < j; ++k)
        {
            if (!(S & (1 << k))) continue;
            const int x3 = (1 << k) | x2;
            Det(s, x3, k) = Det(s, x2, j) * (D[j][j] - D[j][k]) + Det(s, x2, n) * (D[n][j] - D[n][k]);
            Det(s, x3, j) =
                Det(s, (1 << k) | b, k) * (D[k][k] - D[k][j]) + Det(s, (1 << k) | b, n) * (D[n][k] - D[n][j]);
            // The pair without n comes from the cache, filled when the later of j and k was added.
            Det(s, x3, n) = Det(s, (1 << k) | (1 << j), k) * (D[k][k] - D[k][n]) +
                            Det(s, (1 << k) | (1 << j), j) * (D[j][k] - D[j][n]);
        }
    }
    if (s.testMask != 15) return;
    // The whole tetrahedron: each point's determinant from the face without it, taken about the
    // face's lowest point m.
    for (int i = 0; i < 4; ++i)
    {
        const int face = 15 & ~(1 << i);
        const int m = i == 0 ? 1 : 0;
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
            if (j != i) sum += Det(s, face, j) * (D[j][m] - D[j][i]);
        Det(s, 15, i) = sum;
    }
}

// A subset holds the closest point when each of its own weights is positive and adding any other
// tested point would give that point a weight of zero or less. The mask must include the new
// point, or stale determinants could be read.
int GjkIsValidSubset(const tGjkState& s, int mask)
{
    for (int i = 0; i < 4; ++i)
    {
        const int bit = 1 << i;
        if (!(s.testMask & bit)) continue;
        if ((mask & bit) ? s.subDets[mask][i] <= 0.0f : s.subDets[mask | bit][i] > 0.0f) return 0;
    }
    return 1;
}

void GjkSubsetVector(const tGjkState& s, int mask, tVect3& v)
{
    tVect3 sum = nullVect;
    float total = 0.0f;
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i))
        {
            sum = sum + s.diffPoints[i] * s.subDets[mask][i];
            total += s.subDets[mask][i];
        }
    // The total is positive because a subset that passed GjkIsValidSubset has only positive
    // weights.
    v = sum / total;
}

// Applies the weights of the closest point to the support points, which are kept in each box's own
// frame; the caller must turn pa and pb into world space.
void GjkWitnessPoints(const tGjkState& s, int mask, tVect3& pa, tVect3& pb)
{
    tVect3 a = nullVect, b = nullVect;
    float total = 0.0f;
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i))
        {
            a = a + s.supportA[i] * s.subDets[mask][i];
            b = b + s.supportB[i] * s.subDets[mask][i];
            total += s.subDets[mask][i];
        }
    pa = a / total;
    pb = b / total;
}

int GjkClosest(tGjkState& s, tVect3& v)
{
    GjkUpdateDeterminants(s);
    // Counting down visits the subsets of the old simplex, larger masks first: mask 5 tries 5, 4
    // and 1, each joined with the new point.
    for (int sub = s.simplexMask; sub >= 1; --sub)
        if ((sub & s.simplexMask) == sub && GjkIsValidSubset(s, sub | s.newBit))
        {
            s.simplexMask = sub | s.newBit;
            GjkSubsetVector(s, s.simplexMask, v);
            return 1;
        }
    // No subset passing, as rounding can cause, returns 0, which GjkBoxBox reports as no overlap.
    if (!GjkIsValidSubset(s, s.newBit)) return 0;
    s.simplexMask = s.newBit;
    v = s.diffPoints[s.newIndex];
    return 1;
}

int GjkBoxBox(const _tBox& a, const _tBox& b, tVect3& pa, tVect3& pb)
{
    tGjkState s;
    tVect3 v = b.center - a.center;
    for (;;)
    {
        s.newIndex = LowestFreeSlot(s.simplexMask);
        s.newBit = 1 << s.newIndex;
        BoxSupportLocal(s.supportA[s.newIndex], a, ToFrame(a, -v));
        BoxSupportLocal(s.supportB[s.newIndex], b, ToFrame(b, v));
        const tVect3 w = (FromFrame(a, s.supportA[s.newIndex]) + a.center) -
                         (FromFrame(b, s.supportB[s.newIndex]) + b.center);
        // w is the point of the difference a - b lowest along v. If even that is above zero, the
        // origin lies outside; exactly zero still counts as touching.
        if (Dot(w, v) > 0.0f) return 0; // v separates the boxes
        s.diffPoints[s.newIndex] = w;
        s.testMask = s.simplexMask | s.newBit;
        ++s.iterations;
        if (!GjkClosest(s, v)) return 0;
        if (s.iterations > kMaxIterations || s.simplexMask == 15 || IsZero(v)) break;
    }
    GjkWitnessPoints(s, s.simplexMask, pa, pb);
    pa = FromFrame(a, pa) + a.center;
    pb = FromFrame(b, pb) + b.center;
    return 1;
}

void BoxContactNormal(const _tBox& a, const tVect3& p, tVect3& n)
{
    const tVect3 q = ToFrame(a, p - a.center);
    tVect3 e;
    // Dividing by the half sizes makes the nearest face win: half sizes (1, 4, 1) with q = (0.9,
    // 2, 0) give (0.9, 0.5, 0), which snaps to X although q leans to Y. The minimum keeps a flat
    // box from dividing by zero.
    for (int i = 0; i < 3; ++i)
        e[i] = q[i] / std::fmax(a.halfSize[i], kTinyHalf);
    VectNor(e);
    SnapToAxes(e);
    n = FromFrame(a, e);
}

float BoxContactDepth(const _tBox& a, const tVect3& p, const tVect3& n)
{
    const tVect3 q = ToFrame(a, p - a.center);
    tVect3 f;
    for (int i = 0; i < 3; ++i)
        f[i] = (q[i] < 0.0f ? -a.halfSize[i] : a.halfSize[i]) - q[i];
    return std::fabs(Dot(FromFrame(a, f), n));
}

// The normal points outward from a. Only normal, depth and point are written, and c is untouched
// when there is no overlap.
int BoxVsBoxGjk(const _tBox& a, const _tBox& b, _tColision& c)
{
    tVect3 pa, pb;
    if (!GjkBoxBox(a, b, pa, pb)) return 0;
    tVect3 n;
    BoxContactNormal(a, pa, n);
    c.normal = n;
    c.depth = BoxContactDepth(a, pa, n);
    c.point = pa;
    return 1;
}
