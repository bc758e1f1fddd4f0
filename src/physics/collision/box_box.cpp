// Box against box: a separating-axis search over the three face axes of each box and the nine
// cross products of their edges, picking the axis of least overlap with a bias towards earlier
// axes; the contact comes from that axis, and an edge contact that fails its checks falls back to
// the next best axis.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/finite_shapes.h"

#include <cfloat>
#include <cmath>

using collision::kBoxMargin;
using collision::kNoValue;

namespace
{
constexpr int kAxisCount = 15;
constexpr int kFirstCrossAxis = 6;

// The values of the search, computed once from the two frames.
struct tBoxPair
{
    const _tBox& a;
    const _tBox& b;
    tVect3 offset; // from A's centre to B's
    float r[3][3]; // A.axis[i] . B.axis[j]
    float absR[3][3];
    float tA[3]; // offset along A's axes
    float tB[3]; // offset along B's axes
};

tBoxPair MakePair(const _tBox& a, const _tBox& b)
{
    tBoxPair pair{a, b, b.center - a.center, {}, {}, {}, {}};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            pair.r[i][j] = Dot(a.axis[i], b.axis[j]);
            pair.absR[i][j] = std::fabs(pair.r[i][j]);
        }
        pair.tA[i] = Dot(pair.offset, a.axis[i]);
        pair.tB[i] = Dot(pair.offset, b.axis[i]);
    }
    return pair;
}

// The state of the search: the overlap of every axis (kNoValue until evaluated or after being
// rejected), the best axis and the count of usable axes.
struct tAxisSearch
{
    float overlap[kAxisCount];
    int best = -1;
    float depth = FLT_MAX;
    int count = 0;

    // Keeps the overlap; false when the axis separates the boxes. A non-finite overlap (a NaN or
    // infinite centre, axes or half-sizes, or sizes whose sum overflows) has no axis to take, so
    // such input never makes a contact.
    bool Take(int axis, float s)
    {
        if (!(s > kBoxMargin) || !std::isfinite(s)) return false;
        overlap[axis] = s;
        if (s < depth - kBoxMargin)
        {
            depth = s;
            best = axis;
        }
        return true;
    }

    // Drops a rejected edge axis and picks the best of the rest again; false when none is left.
    bool Reject()
    {
        --count;
        if (count <= 0) return false;
        overlap[best] = kNoValue;
        depth = overlap[0];
        best = 0;
        for (int axis = 1; axis < kAxisCount; ++axis)
        {
            if (overlap[axis] < depth - kBoxMargin)
            {
                depth = overlap[axis];
                best = axis;
            }
        }
        return depth != kNoValue;
    }
};

bool SearchFaceAxes(const tBoxPair& p, tAxisSearch& search)
{
    for (int i = 0; i < 3; ++i)
    {
        const float reachB =
            p.absR[i][0] * p.b.halfSize[0] + p.absR[i][1] * p.b.halfSize[1] + p.absR[i][2] * p.b.halfSize[2];
        if (!search.Take(i, p.a.halfSize[i] + reachB - std::fabs(p.tA[i]))) return false;
    }
    for (int j = 0; j < 3; ++j)
    {
        const float reachA =
            p.absR[0][j] * p.a.halfSize[0] + p.absR[1][j] * p.a.halfSize[1] + p.absR[2][j] * p.a.halfSize[2];
        if (!search.Take(3 + j, p.b.halfSize[j] + reachA - std::fabs(p.tB[j]))) return false;
    }
    search.count = 6;
    return true;
}

bool SearchCrossAxes(const tBoxPair& p, tAxisSearch& search)
{
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float length2 = p.r[i1][j] * p.r[i1][j] + p.r[i2][j] * p.r[i2][j];
            if (length2 <= collision::kParallelEdges) continue;
            const float reachA = p.a.halfSize[i1] * p.absR[i2][j] + p.a.halfSize[i2] * p.absR[i1][j];
            const float reachB = p.b.halfSize[j1] * p.absR[i][j2] + p.b.halfSize[j2] * p.absR[i][j1];
            const float distance = p.tA[i2] * p.r[i1][j] - p.tA[i1] * p.r[i2][j];
            if (!search.Take(kFirstCrossAxis + 3 * i + j,
                             (reachA + reachB - std::fabs(distance)) / std::sqrt(length2)))
                return false;
            ++search.count;
        }
    }
    return true;
}

// The sign of an entry of R as the face contacts count it: zero counts as negative.
float SignOf(float value)
{
    return value > 0.0f ? 1.0f : -1.0f;
}

// The centre of `box` moved by signs[k] half-sizes along each axis k.
tVect3 OffsetVertex(const _tBox& box, const float signs[3])
{
    tVect3 vertex = box.center;
    for (int k = 0; k < 3; ++k)
        vertex += (signs[k] * box.halfSize[k]) * box.axis[k];
    return vertex;
}

// Contact on a face axis: the vertex of the other box deepest in this one.
void FaceContact(const tBoxPair& p, int axis, _tColision& out)
{
    float signs[3];
    if (axis < 3)
    {
        const float away = p.tA[axis] <= 0.0f ? -1.0f : 1.0f;
        for (int j = 0; j < 3; ++j)
            signs[j] = -away * SignOf(p.r[axis][j]);
        out.point = OffsetVertex(p.b, signs);
        out.normal = away * p.a.axis[axis];
    }
    else
    {
        const int j = axis - 3;
        const float away = p.tB[j] <= 0.0f ? -1.0f : 1.0f;
        for (int i = 0; i < 3; ++i)
            signs[i] = away * SignOf(p.r[i][j]);
        out.point = OffsetVertex(p.a, signs);
        out.normal = away * p.b.axis[j];
    }
}

// One edge of a box: its start (at -halfSize along its axis) and its full vector.
struct tEdge
{
    tVect3 start;
    tVect3 span;
};

// The edge of `box` parallel to axis `along` that lies farthest along `towards`.
tEdge OuterEdge(const _tBox& box, int along, const tVect3& towards)
{
    float signs[3];
    for (int k = 0; k < 3; ++k)
        signs[k] = k == along ? -1.0f : SignOf(Dot(box.axis[k], towards));
    const tVect3 start = OffsetVertex(box, signs);
    return {start, (2.0f * box.halfSize[along]) * box.axis[along]};
}

// Parameters of the mutually closest points of the lines through two edges; false for edges
// without length or parallel edges.
bool ClosestParameters(const tEdge& ea, const tEdge& eb, float& a, float& b)
{
    const tVect3 r = ea.start - eb.start;
    const float aa = Dot(ea.span, ea.span);
    const float bb = Dot(eb.span, eb.span);
    const float ab = Dot(ea.span, eb.span);
    const float denominator = aa * bb - ab * ab;
    if (!(denominator > 0.0f)) return false;
    const float ra = Dot(ea.span, r);
    const float rb = Dot(eb.span, r);
    a = (ab * rb - ra * bb) / denominator;
    b = (aa * rb - ab * ra) / denominator;
    return true;
}

bool InsideEdge(float parameter)
{
    return parameter >= collision::kEdgeParamMin && parameter <= collision::kEdgeParamMax;
}

// True when the normal lies close to a remaining face axis of each box.
bool NormalNearFaceAxes(const tBoxPair& p, int i, int j, const tVect3& normal)
{
    for (int ka = 1; ka <= 2; ++ka)
    {
        if (std::fabs(Dot(normal, p.a.axis[(i + ka) % 3])) <= collision::kEdgeNormalAlign) continue;
        for (int kb = 1; kb <= 2; ++kb)
            if (std::fabs(Dot(normal, p.b.axis[(j + kb) % 3])) > collision::kEdgeNormalAlign) return true;
    }
    return false;
}

// Contact on the cross axis of A's edge i and B's edge j: the closest points of the two outer
// edges. False when they fall near or beyond an edge's end or the normal fits no face pair.
bool EdgeContact(const tBoxPair& p, int i, int j, _tColision& out)
{
    const tVect3 n = Cross(p.a.axis[i], p.b.axis[j]);
    const float towardsB = Dot(p.offset, n);
    const tEdge edgeA = OuterEdge(p.a, i, towardsB > 0.0f ? n : -n);
    const tEdge edgeB = OuterEdge(p.b, j, towardsB >= 0.0f ? -n : n);
    float a;
    float b;
    if (!ClosestParameters(edgeA, edgeB, a, b) || !InsideEdge(a) || !InsideEdge(b)) return false;
    const tVect3 point = edgeA.start + a * edgeA.span;
    tVect3 normal = (edgeB.start + b * edgeB.span) - point;
    if (!VectNor(normal)) return false;
    if (Dot(p.offset, normal) < 0.0f) normal = -normal;
    if (!NormalNearFaceAxes(p, i, j, normal)) return false;
    out.point = point;
    out.normal = normal;
    return true;
}
} // namespace

int BoxVsBox(const _tBox& a, const _tBox& b, tVect3, tVect3, _tColision& out, int)
{
    if (!collision::IsFinite(a) || !collision::IsFinite(b)) return 0;
    const tBoxPair pair = MakePair(a, b);
    tAxisSearch search;
    for (float& s : search.overlap)
        s = kNoValue;
    const bool overlaps = SearchFaceAxes(pair, search) && SearchCrossAxes(pair, search);
    out.depth = search.depth;
    if (!overlaps) return 0;

    while (search.best >= kFirstCrossAxis)
    {
        const int cross = search.best - kFirstCrossAxis;
        if (EdgeContact(pair, cross / 3, cross % 3, out))
        {
            out.depth = search.depth;
            return 1;
        }
        const bool left = search.Reject();
        out.depth = search.depth;
        if (!left) return 0;
    }
    FaceContact(pair, search.best, out);
    out.depth = search.depth;
    return 1;
}
