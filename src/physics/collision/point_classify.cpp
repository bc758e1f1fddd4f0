// Where a point lies against a box, an axis-aligned box or a cylinder.
#include "quorblet/collision_shapes.h"

#include "physics/collision/collision_constants.h"

#include <cmath>

namespace
{
// Outside bits of axis k: the "beyond max" bit, then the "beyond min" bit.
constexpr char kBeyondMax[3] = {1, 4, 16};
// The bits of different axes combine: beyond max x and beyond min z gives 1 + 32 = 33, and 0 means
// outside on no axis.
constexpr char kBeyondMin[3] = {2, 8, 32};

// Outside code of a box-frame point against the half-extents, each face moved out by its margin.
char CodeAgainstHalfSizes(const tVect3& p, const float halfSize[3], const float margin[3])
{
    // A point exactly on a moved face sets no bit. The max side is tested first, and at most one
    // bit is set per axis.
    char code = 0;
    for (int k = 0; k < 3; ++k)
    {
        const float x = p[k];
        if (x - halfSize[k] > margin[k])
            code |= kBeyondMax[k];
        else if (x + halfSize[k] < -margin[k])
            code |= kBeyondMin[k];
    }
    return code;
}
} // namespace

// p must already be in the box's frame, since only halfSize is read here; PointInBox converts its
// point itself.
char PointRelBox(const tVect3& p, const _tBox& box)
{
    const float none[3] = {0.0f, 0.0f, 0.0f};
    return CodeAgainstHalfSizes(p, box.halfSize, none);
}

char PointRelBoxEps(const tVect3& p, const _tBox& box)
{
    const float eps = collision::kPointMargin;
    const float margins[3] = {eps, eps, eps};
    return CodeAgainstHalfSizes(p, box.halfSize, margins);
}

char PointRelBoxMargins(const tVect3& p, const _tBox& box, float mx, float my, float mz)
{
    const float margins[3] = {mx, my, mz};
    return CodeAgainstHalfSizes(p, box.halfSize, margins);
}

// Uses the same bits as the oriented box codes, but compares p directly with min and max, so both
// must share one space.
char PointRelAABB(const tVect3& p, const tAABB& box, float margin)
{
    char code = 0;
    for (int k = 0; k < 3; ++k)
    {
        if (p[k] - box.max[k] > margin)
            code |= kBeyondMax[k];
        else if (box.min[k] - p[k] > margin)
            code |= kBeyondMin[k];
    }
    return code;
}

// Takes p in world space. Points on a face count as inside.
int PointInBox(const tVect3& p, const _tBox& box)
{
    tVect3 local;
    World2Local(p, box.center, box.axis, local);
    for (int k = 0; k < 3; ++k)
        if (std::fabs(local[k]) > box.halfSize[k]) return 0;
    return 1;
}

// The height test comes first, then squared distances from the axis are compared, which needs no
// square root. Caps and side count as inside.
int PointInCylinder(const tVect3& p, const _tCylinder& cylinder)
{
    if (std::fabs(p.y - cylinder.center.y) > cylinder.halfHeight) return 0;
    const float dx = p.x - cylinder.center.x;
    const float dz = p.z - cylinder.center.z;
    return dx * dx + dz * dz <= cylinder.radius * cylinder.radius ? 1 : 0;
}

int ClosestPointOnAABB(const tAABB& box, const tVect3& p, tVect3& out, float margin)
{
    const char code = PointRelAABB(p, box, margin);
    out = p;
    for (int k = 0; k < 3; ++k)
    {
        if (code & kBeyondMax[k])
            out[k] = box.max[k];
        else if (code & kBeyondMin[k])
            out[k] = box.min[k];
    }
    return code != 0 ? 1 : 0;
}

// Gives -1 when p is beyond the margin on no axis. Offsets within the margin add nothing: 3 past
// max x and 0.3 past max y with margin 0.5 gives 3, while 3 and 4 past give 5.
float DistanceToAABB(const tAABB& box, const tVect3& p, float margin)
{
    tVect3 nearest;
    if (!ClosestPointOnAABB(box, p, nearest, margin)) return -1.0f;
    return VectLen(p - nearest);
}
