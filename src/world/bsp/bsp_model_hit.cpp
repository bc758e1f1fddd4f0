// cBspModel's segment and point tests on the parts' world planes.
#include "quorblet/bsp_model.h"

#include "quorblet/bsp_ray_hit.h"
#include "world/bsp/bsp_segment.h"

#include <cmath>

namespace
{
// Casts segments against the parts of a brush model and tests points for being inside them. The
// RayHit overloads go through NearestPart, which calls RayHitBrush per part and shortens the
// segment at each hit; RayHitBrush sends flat parts to RayHitFlat and the others to RayHitConvex.
// A cast gives 1 for a hit, 0 for a miss and -1 for a start inside a convex part. The distance
// here is positive in front of a face and negative behind it. Planes are in world space, so the
// public tests call UpdateWhenDirty first.
float FaceDist(const tModelSide& side, const tVect3& p)
{
    return Dot(side.worldNormal, p) - side.worldDist;
}

// The axis the normal leans on most: the outline is tested in the plane of the other two.
int DominantAxis(const tVect3& n)
{
    const float x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
    return x >= y && x >= z ? 0 : y >= z ? 1 : 2;
}
} // namespace

// Clips the segment by one face after another; what remains is the stretch inside the part. For a
// slab from x = 0 to 10 and a segment from -5 to 15, the face at 0 moves a to 0 and the face at 10
// moves b to 10, in whichever order they come.
int cBspModel::RayHitConvex(const tVect3& start, const tVect3& end, const tModelBrush& part, tRayHitInfo& in,
                            tRayHitInfo* out) const
{
    if (part.sides.empty()) return 0;
    tVect3 a = start, b = end;
    int entering = -1, leaving = -1;
    for (size_t i = 0; i < part.sides.size(); ++i)
    {
        const float d1 = FaceDist(part.sides[i], a), d2 = FaceDist(part.sides[i], b);
        if (d1 * d2 >= 0.0f)
        {
            // A segment that starts on a face plane, or just touches it from the front, counts as
            // a miss too.
            if (d1 >= 0.0f) return 0; // wholly in front of this face
            continue;
        }
        const tVect3 crossing = Crossing(a, b, d1, d2);
        if (d1 > 0.0f)
        {
            a = crossing;
            entering = static_cast<int>(i);
        }
        else
        {
            b = crossing;
            leaving = static_cast<int>(i);
        }
    }
    // No face was entered, so a is still the start and lies behind every face: the cast began
    // inside.
    if (entering < 0) return -1;
    in.point = a;
    in.side = entering;
    if (out)
    {
        out->point = b;
        // Stays -1 when the segment ends inside the part.
        out->side = leaving;
    }
    return 1;
}

int cBspModel::RayHitFlat(const tVect3& start, const tVect3& end, const tModelBrush& part, tRayHitInfo& in,
                          tRayHitInfo* out) const
{
    if (part.sides.empty()) return 0;
    const tModelSide& face = part.sides[0];
    const bool oneSided = part.sides.size() == 1;
    const float d1 = FaceDist(face, start);
    // A part with one side can be hit from its front only; with more sides it is hit from both.
    if (oneSided && d1 <= 0.0f) return 0;
    const float d2 = FaceDist(face, end);
    if (d1 * d2 >= 0.0f) return 0;
    const tVect3 p = Crossing(start, end, d1, d2);
    // The outline points are in model space, so the crossing is brought there before the polygon
    // test.
    const tVect3 local = (p - m_vPosRel) * m_invRot;
    // Dropping the largest axis keeps the projected outline from collapsing to a line. A normal of
    // (0.2, -0.9, 0.3) gives axis 1, so the test uses axes 2 and 0.
    const int axis = DominantAxis(face.plane.normal);
    if (!InsidePolygon(
            static_cast<int>(face.points.size()), [&face](int i) -> const tVect3& { return face.points[i]; },
            local, (axis + 1) % 3, (axis + 2) % 3))
        return 0;
    const bool fromFront = d1 > 0.0f;
    in.point = p;
    in.side = fromFront ? 0 : 1;
    if (out)
    {
        out->point = p;
        // A flat part has no thickness: entry and exit share the point and differ in side. A
        // one-sided part reports -1, no exit side.
        out->side = fromFront ? (oneSided ? -1 : 1) : 0;
    }
    return 1;
}

int cBspModel::RayHitBrush(const tVect3& start, const tVect3& end, int part, tRayHitInfo& hit) const
{
    if (part < 0 || part >= GetNumBrushes()) return 0;
    const tModelBrush& brush = m_parts[static_cast<size_t>(part)];
    return (brush.flags & MODEL_BRUSH_FLAT) ? RayHitFlat(start, end, brush, hit, nullptr)
                                            : RayHitConvex(start, end, brush, hit, nullptr);
}

int cBspModel::RayHitBrush(const tVect3& start, const tVect3& end, int part, tRayHitInfo& in,
                           tRayHitInfo& out) const
{
    if (part < 0 || part >= GetNumBrushes()) return 0;
    const tModelBrush& brush = m_parts[static_cast<size_t>(part)];
    return (brush.flags & MODEL_BRUSH_FLAT) ? RayHitFlat(start, end, brush, in, &out)
                                            : RayHitConvex(start, end, brush, in, &out);
}

// World normal and the two model-space fields of the face named by hit.side of part hit.brush.
void cBspModel::SetLocal(tRayHitInfo& hit) const
{
    const tModelBrush& part = m_parts[static_cast<size_t>(hit.brush)];
    // Side 1 of a flat part means the back of side 0, so its plane is used with the normals turned
    // round.
    const bool back = (part.flags & MODEL_BRUSH_FLAT) && hit.side == 1;
    const tModelSide& face = part.sides[back ? 0 : static_cast<size_t>(hit.side)];
    const float sign = back ? -1.0f : 1.0f;
    hit.localPoint = (hit.point - m_vPosRel) * m_invRot;
    hit.localNormal = face.plane.normal * sign;
    hit.normal = face.worldNormal * sign;
}

int cBspModel::NearestPart(const tVect3& start, const tVect3& end, tRayHitInfo& in, tRayHitInfo* out)
{
    UpdateWhenDirty();
    tVect3 best = end;
    tRayHitInfo nearIn, nearOut;
    int nearest = -1;
    for (int p = 0; p < GetNumBrushes(); ++p)
    {
        if (m_parts[static_cast<size_t>(p)].flags & MODEL_BRUSH_NO_HITS) continue;
        tRayHitInfo partIn, partOut;
        const int r =
            out ? RayHitBrush(start, best, p, partIn, partOut) : RayHitBrush(start, best, p, partIn);
        // A start inside a part ends the search at once, with in and out left unwritten.
        if (r == -1) return -1;
        if (r != 1) continue;
        nearest = p;
        nearIn = partIn;
        nearOut = partOut;
        // The next parts are tested up to this hit only, so a later hit is a nearer one.
        best = partIn.point;
    }
    if (nearest < 0) return 0;
    in.point = nearIn.point;
    in.side = nearIn.side;
    in.brush = nearest;
    SetLocal(in);
    if (!out) return 1;
    // A brush of -1 tells the caller there is no exit; the other fields of out are then left as
    // they were.
    out->brush = nearOut.side >= 0 ? nearest : -1;
    if (out->brush < 0) return 1;
    out->point = nearOut.point;
    out->side = nearOut.side;
    SetLocal(*out);
    return 1;
}

int cBspModel::RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, int)
{
    return NearestPart(start, end, hit, nullptr);
}

int cBspModel::RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& in, tRayHitInfo& out, int)
{
    return NearestPart(start, end, in, &out);
}

// Returns 1 for a clear line and 0 for a blocked one. A start inside a tested part gives -1 from
// RayHitBrush, which blocks as well.
int cBspModel::Point2Point(const tVect3& start, const tVect3& end, int)
{
    UpdateWhenDirty();
    for (int p = 0; p < GetNumBrushes(); ++p)
    {
        tRayHitInfo hit;
        if (!(m_parts[static_cast<size_t>(p)].flags & (MODEL_BRUSH_BLENDED | MODEL_BRUSH_NO_HITS)) &&
            RayHitBrush(start, end, p, hit) != 0)
            return 0;
    }
    return 1;
}

int cBspModel::PointInSolid(const tVect3& point)
{
    UpdateWhenDirty();
    for (const tModelBrush& part : m_parts)
    {
        if ((part.flags & MODEL_BRUSH_FLAT) || part.sides.empty()) continue;
        bool inside = true;
        // A point exactly on a face counts as inside. Flat parts were skipped above because they
        // enclose no volume.
        for (size_t i = 0; i < part.sides.size() && inside; ++i)
            inside = FaceDist(part.sides[i], point) <= 0.0f;
        if (inside) return 1;
    }
    return 0;
}
