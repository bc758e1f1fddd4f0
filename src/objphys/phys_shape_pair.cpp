// Pair tests of collision parts, one per pair of shape kinds.
#include "phys_shape_pair.h"

#include "quorblet/collision.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_level.h"

#include "physics/collision/collision_constants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCornerMargin = 0.01f;
// Boxes this close count as touching: a box resting on a box keeps its contact every step instead
// of falling free and landing again every other step. The box test separates boxes that overlap by
// its margin or less, so the skin reaches past that margin.
constexpr float kRestingSkin = collision::kBoxMargin + 0.002f;

// The bound of the corners TransformBox builds, without building them or the faces: on each axis
// the extreme corner adds every half axis the same way, in the same order, so it rounds the same.
tAABB BoxBoundOf(const _tBox& shape)
{
    tAABB bound(shape.center, shape.center);
    for (int j = 0; j < 3; ++j)
    {
        const float half = std::max(shape.halfSize[j], 0.0f);
        for (int k = 0; k < 3; ++k)
        {
            const float reach = std::fabs(half * shape.axis[j][k]);
            bound.min[k] -= reach;
            bound.max[k] += reach;
        }
    }
    return bound;
}

// The box test with `a` grown by the skin; the depth is the real one (0 for boxes apart).
int BoxesTouch(const _tBox& a, const _tBox& b, const tVect3& refA, const tVect3& refB, _tColision& out)
{
    _tBox skinned = a;
    for (float& half : skinned.halfSize)
        half += kRestingSkin;
    TransformBox(skinned);
    if (!BoxVsBox(skinned, b, refA, refB, out, 0)) return 0;
    out.depth = std::max(out.depth - kRestingSkin, 0.0f);
    return 1;
}

// A box grown by the margin on every side.
_tBox Grown(const _tBox& box)
{
    _tBox grown = box;
    for (float& half : grown.halfSize)
        half += kCornerMargin;
    TransformBox(grown);
    return grown;
}

// The corners of a box joined by its twelve edges (corner numbering of _tBox).
constexpr int kBoxEdges[12][2] = {{0, 1}, {3, 2}, {4, 5}, {7, 6}, {0, 3}, {1, 2},
                                  {4, 7}, {5, 6}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The part of the segment p-q inside the box, as the parameters t0 <= t1 along it; false when none.
bool ClipToBox(const tVect3& p, const tVect3& q, const _tBox& box, float& t0, float& t1)
{
    t0 = 0.0f;
    t1 = 1.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float s = Dot(p - box.center, box.axis[k]);
        const float d = Dot(q - p, box.axis[k]);
        const float h = box.halfSize[k];
        if (std::fabs(d) < 1e-9f)
        {
            if (std::fabs(s) > h) return false;
            continue;
        }
        float enter = (-h - s) / d, leave = (h - s) / d;
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1) return false;
    }
    return true;
}

// The contact's points: the corners of each box inside the other, and when the boxes cross with
// fewer corners in (a face of one across a face of the other, edges across edges), the points where
// the edges of each pass through the other. Their average is the middle of the overlap.
class cOverlapPoints
{
public:
    void Corners(const _tBox& from, const _tBox& into)
    {
        for (const tVect3& corner : from.corner)
            if (PointInBox(corner, into)) Take(corner);
    }
    void EdgeCrossings(const _tBox& from, const _tBox& into)
    {
        for (const auto& edge : kBoxEdges)
        {
            const tVect3& p = from.corner[edge[0]];
            const tVect3& q = from.corner[edge[1]];
            float t0, t1;
            if (!ClipToBox(p, q, into, t0, t1)) continue;
            if (t0 > 0.0f) Take(p + (q - p) * t0);
            if (t1 < 1.0f) Take(p + (q - p) * t1);
        }
    }
    int Count() const { return m_count; }
    // Writes the average as the contact's point and the first points held into its list.
    void WriteTo(_tColision& out) const
    {
        out.point = m_sum / float(m_count);
        out.numPoints = static_cast<uint8_t>(std::min(m_count, 15));
        for (int i = 0; i < out.numPoints; ++i)
            out.points[i] = m_points[i];
    }

private:
    void Take(const tVect3& p)
    {
        if (m_count < 15) m_points[m_count] = p;
        m_sum = m_sum + p;
        ++m_count;
    }
    tVect3 m_points[15];
    tVect3 m_sum = nullVect;
    int m_count = 0;
};

// Two boxes touch over an area (a box on a box, a car's box against a crate's side): the single
// deepest vertex of the separating-axis test would turn them, or push at a point off the overlap.
// The contact takes the points of the overlap as its points and their average as its point, as
// the level's contacts of one face are merged.
void SpreadOverOverlap(const _tBox& a, const _tBox& b, _tColision& out)
{
    const _tBox grownA = Grown(a), grownB = Grown(b);
    cOverlapPoints overlap;
    overlap.Corners(b, grownA);
    overlap.Corners(a, grownB);
    if (overlap.Count() < 2)
    {
        overlap.EdgeCrossings(b, grownA);
        overlap.EdgeCrossings(a, grownB);
    }
    if (overlap.Count() < 2) return;
    overlap.WriteTo(out);
}

// The test of b's kind against a's, taken the other way round: its normal reversed.
int Reversed(int hit, _tColision& out, int& swapped)
{
    if (!hit) return 0;
    out.normal = -out.normal;
    swapped = 1;
    return 1;
}
} // namespace

tAABB PhysShapeBound(const tGeometricObject& shape)
{
    switch (shape.kind)
    {
    case PHYS_GEOM_CYLINDER:
        return tAABB(shape.cylinder.center, shape.cylinder.radius, shape.cylinder.halfHeight,
                     shape.cylinder.radius);
    case PHYS_GEOM_SPHERE:
        return tAABB(shape.sphere.centre, shape.sphere.radius);
    default:
    {
        // Reaches the skin, so boxes that touch are met.
        tAABB bound = BoxBoundOf(shape.box);
        bound.min = bound.min - tVect3{kRestingSkin, kRestingSkin, kRestingSkin};
        bound.max = bound.max + tVect3{kRestingSkin, kRestingSkin, kRestingSkin};
        return bound;
    }
    }
}

_tBox PhysShapeBox(const tGeometricObject& shape)
{
    _tBox box = shape.box;
    if (shape.kind == PHYS_GEOM_CYLINDER || shape.kind == PHYS_GEOM_SPHERE)
    {
        const bool round = shape.kind == PHYS_GEOM_SPHERE;
        const float r = round ? shape.sphere.radius : shape.cylinder.radius;
        MakeBox(r, round ? r : shape.cylinder.halfHeight, r, box);
        box.center = round ? shape.sphere.centre : shape.cylinder.center;
    }
    for (float& half : box.halfSize)
        half = std::max(half, 0.0f);
    TransformBox(box);
    return box;
}

bool PhysBoundsOverlap(const tAABB& a, const tAABB& b)
{
    for (int k = 0; k < 3; ++k)
        if (!(a.min[k] < b.max[k] && b.min[k] < a.max[k])) return false;
    return true;
}

int PhysPartVsPart(const tPhysPart& a, const tPhysPart& b, _tColision& out, int& swapped)
{
    const tGeometricObject& p = a.shape;
    const tGeometricObject& q = b.shape;
    out = _tColision{};
    _tBox boxA = p.box, boxB = q.box;
    switch (p.kind * 8 + q.kind)
    {
    case PHYS_GEOM_BOX * 8 + PHYS_GEOM_BOX:
        if (!BoxesTouch(boxA, boxB, a.reference, b.reference, out)) return 0;
        SpreadOverOverlap(boxA, boxB, out);
        return 1;
    case PHYS_GEOM_BOX * 8 + PHYS_GEOM_CYLINDER:
        return Reversed(CylinderVsBox(q.cylinder, boxA, out, 1), out, swapped);
    case PHYS_GEOM_CYLINDER * 8 + PHYS_GEOM_BOX:
        return CylinderVsBox(p.cylinder, boxB, out, 1) ? 1 : 0;
    case PHYS_GEOM_BOX * 8 + PHYS_GEOM_SPHERE:
        return Reversed(SphereVsBox(q.sphere, boxA, out, 1), out, swapped);
    case PHYS_GEOM_SPHERE * 8 + PHYS_GEOM_BOX:
        return SphereVsBox(p.sphere, boxB, out, 1) ? 1 : 0;
    case PHYS_GEOM_CYLINDER * 8 + PHYS_GEOM_CYLINDER:
        return CylinderVsCylinder(p.cylinder, q.cylinder, out) ? 1 : 0;
    case PHYS_GEOM_CYLINDER * 8 + PHYS_GEOM_SPHERE:
        return Reversed(SphereVsCylinder(q.sphere, p.cylinder, out), out, swapped);
    case PHYS_GEOM_SPHERE * 8 + PHYS_GEOM_CYLINDER:
        return SphereVsCylinder(p.sphere, q.cylinder, out) ? 1 : 0;
    case PHYS_GEOM_SPHERE * 8 + PHYS_GEOM_SPHERE:
        return SphereVsSphere(p.sphere, q.sphere, out) ? 1 : 0;
    default:
        return 0;
    }
}
