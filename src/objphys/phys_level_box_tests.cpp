// Boxes against the level: rays from the box's centre through the level's hit cache, each one
// reaching a surface beyond the box's own surface giving a contact of that depth.
#include "quorblet/physics_object_level.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"

#include "phys_level_hit_cache.h"

#include <algorithm>
#include <cmath>

// Turns rays cast from a box's centre into level contacts. Both tests fill the tree's hit cache
// for a bound around the box, cast against it, and measure how far the box reaches behind each
// surface hit. BoxRaysOnBsp uses corner and optional face rays; AABoxOnBsp uses the six axes and
// can first run the former on a reduced box. MergeContacts then joins contacts on nearly the same
// plane. The latest remembered hit is shared through a global, so each new one overwrites it.
tRayHitInfo* g_pLastCollInfo = nullptr;

namespace
{
constexpr int kCornerRays = 8;
constexpr int kAllRays = 14;
constexpr float kMinKeptDepth = 0.0005f;
constexpr float kFootRaise = 0.24f;
constexpr float kFootHeight = 0.7f;
constexpr float kAxisReach = 1.1f;
constexpr float kCeilingCap = 0.1f;
constexpr float kMergeNormal = 0.98f;
constexpr float kMergePlane = 0.01f;

// The record g_pLastCollInfo names: a copy of the hit that made the last contact.
tRayHitInfo g_lastHit;

void RememberHit(const tRayHitInfo& hit)
{
    // Copied because the callers' hit is a local of their loop, while the pointer is read after
    // they return.
    g_lastHit = hit;
    g_pLastCollInfo = &g_lastHit;
}

_tColision LevelContact(const tVect3& point, const tVect3& normal, float depth)
{
    _tColision c{};
    c.point = point;
    c.normal = normal;
    c.depth = depth;
    c.points[0] = point;
    c.numPoints = 1;
    return c;
}

// Ray i of the box from its centre: the corners, then the faces (-X -Y -Z +X +Y +Z), the X faces
// reaching far enough for a long box's side with PHYS_LEVEL_LONG_X.
tVect3 BoxRay(const _tBox& box, int i, unsigned flags)
{
    if (i < kCornerRays) return box.corner[i] - box.center;
    const int axis = (i - kCornerRays) % 3;
    const float sign = i < kCornerRays + 3 ? -1.0f : 1.0f;
    float reach = box.halfSize[axis];
    if (axis == 0 && (flags & PHYS_LEVEL_LONG_X) && reach > 0.0f)
    {
        const float hy = box.halfSize[1], hz = box.halfSize[2];
        // Half sizes (2, 1, 1) give 2 / 2 + 2 + 0.1 = 3.1 instead of 2. The test for a positive
        // reach guards the division.
        reach = (hy * hy + hz * hz) / reach + reach + 0.1f;
    }
    return box.axis[axis] * (sign * reach);
}

bool MergeInto(const _tColision& d, const _tColision& r)
{
    // The normals must agree within about 11 degrees. The plane distance is signed, so r may lie
    // any distance above d along d's normal.
    return Dot(r.normal, d.normal) > kMergeNormal && Dot(d.point - r.point, d.normal) < kMergePlane;
}
} // namespace

tRayHitInfo* GetLastCollInfo()
{
    return g_pLastCollInfo;
}

tAABB BoxCornerBound(const _tBox& box)
{
    // Starts from a real corner, so the origin is not drawn into the bound.
    tAABB bound(box.corner[0], box.corner[0]);
    for (const tVect3& corner : box.corner)
        for (int k = 0; k < 3; ++k)
        {
            bound.min[k] = std::min(bound.min[k], corner[k]);
            bound.max[k] = std::max(bound.max[k], corner[k]);
        }
    return bound;
}

// Each surviving contact takes the average point and the greatest depth of its group: points at x
// = 0 and 2 with depths 0.1 and 0.3 become x = 1 and 0.3. Candidates are compared with its
// original point, as the average is written only after the inner loop.
void MergeContacts(int* count, _tColision* contacts)
{
    for (int d = 0; d < *count; ++d)
    {
        _tColision& into = contacts[d];
        tVect3 sum = into.point;
        float deepest = into.depth;
        int merged = 0;
        for (int r = *count - 1; r > d; --r)
        {
            if (!MergeInto(into, contacts[r])) continue;
            sum = sum + contacts[r].point;
            deepest = std::max(deepest, contacts[r].depth);
            // Only 15 points are stored, but further ones still count in the average.
            if (merged + 1 < 15) into.points[merged + 1] = contacts[r].point;
            ++merged;
            // Walking down from the end means the contact moved into this place has already been
            // tested.
            contacts[r] = contacts[--*count];
        }
        into.points[0] = into.point;
        into.point = sum / float(1 + merged);
        into.depth = deepest;
        into.numPoints = static_cast<uint8_t>(std::min(1 + merged, 15));
    }
}

// Answers 0 for no hit, 1 for a hit and 2 when the centre is outside the level or a cast fails.
// The contacts array needs room for 8 entries, or 14 with face rays. With PHYS_LEVEL_CACHE_SET the
// caller must already have filled the cache around this box.
int BoxRaysOnBsp(cBspTree* tree, _tBox* box, const tVect3* motion, int* count, _tColision* contacts,
                 int* pointCount, tVect3* points, unsigned flags)
{
    if (!tree || !box) return 0;
    TransformBox(*box);
    if (!(flags & PHYS_LEVEL_CACHE_SET))
    {
        if (tree->GetLeaf(box->center) == -1) return 2;
        tree->SetHitCache(BoxCornerBound(*box), PhysLevelCacheMask(flags));
    }
    const bool faces = (flags & PHYS_LEVEL_FACE_RAYS) != 0;
    const int rays = faces ? kAllRays : kCornerRays;
    const float cap = faces ? 0.1f : 1.0f;
    _tColision kept[kAllRays];
    int numKept = 0;
    int answer = 0;
    for (int i = 0; i < rays; ++i)
    {
        const tVect3 d = BoxRay(*box, i, flags);
        // Skips rays pointing against the motion; a zero motion, like a null one, casts them all.
        if (motion && Dot(d, *motion) < 0.0f) continue;
        tRayHitInfo hit;
        const int result = tree->HitCache(box->center, d, 1.0f, hit);
        // A failed cast drops the contacts already gathered as well.
        if (result < 0)
        {
            *count = 0;
            if (pointCount) *pointCount = 0;
            return 2;
        }
        if (result != 1) continue;
        RememberHit(hit);
        tVect3 p = box->center + d;
        // How far the ray's end lies behind the surface: a floor at height 0 and a corner at -0.3
        // give 0.3. Above the cap, the contact moves to the hit point.
        float depth = Dot(hit.point - p, hit.normal);
        if (depth > cap)
        {
            depth = cap;
            p = hit.point;
        }
        // Set before the depth test, so a slight touch can answer 1 with no contacts.
        answer = 1;
        if (depth >= kMinKeptDepth) kept[numKept++] = LevelContact(p, hit.normal, depth);
    }
    if (flags & (PHYS_LEVEL_POINTS | PHYS_LEVEL_POINTS_ALT))
    {
        // The separate points go out before merging averages them away.
        if (pointCount) *pointCount = numKept;
        if (points)
            for (int i = 0; i < numKept; ++i)
                points[i] = kept[i].point;
        MergeContacts(&numKept, kept);
    }
    *count = numKept;
    std::copy(kept, kept + numKept, contacts);
    return answer;
}

int AABoxOnBsp(cBspTree* tree, const _tBox* box, int& count, _tColision* contacts, unsigned flags)
{
    count = 0;
    if (!tree || !box) return 0;
    int answer = 0;
    const float hx = box->halfSize[0], hy = box->halfSize[1], hz = box->halfSize[2];
    // The foot box reaches 0.24 + 0.7 = 0.94 of the half height, inside this 1.1 bound, so one
    // cache serves both passes.
    const tAABB bound(box->center, kAxisReach * hx, kAxisReach * hy, kAxisReach * hz);
    _tBox foot = *box;
    if (flags & PHYS_LEVEL_FOOT_BOX)
    {
        foot.center.y += kFootRaise * hy;
        foot.halfSize[1] = kFootHeight * hy;
        TransformBox(foot);
    }
    tree->SetHitCache(bound, PhysLevelCacheMask(flags));
    if (tree->GetLeaf(box->center) == -1) return 2;
    if (flags & PHYS_LEVEL_FOOT_BOX)
    {
        int local = 0;
        const tVect3 still = nullVect;
        answer = BoxRaysOnBsp(tree, &foot, &still, &count, contacts, &local, nullptr, PHYS_LEVEL_CACHE_SET);
    }
    // These contacts are appended to the foot box's, so the array may need 8 + 6 = 14 entries.
    for (int i = 0; i < 6; ++i)
    {
        const int k = i % 3;
        const tVect3 axis = i < 3 ? box->axis[k] : -box->axis[k];
        const float half = box->halfSize[k];
        tRayHitInfo hit;
        const int result = tree->HitCache(box->center, axis, kAxisReach * half, hit);
        if (result < 0)
        {
            contacts[0].depth = 0.0f;
            contacts[0].numPoints = 0;
            count = 0;
            return 2;
        }
        if (result != 1) continue;
        answer = 1;
        // With half size 1, a hit 0.8 away gives 0.2; one at 1.05 is within reach but beyond the
        // face, so it gives no contact.
        float depth = half - VectLen(box->center - hit.point);
        if (depth < 0.0f) continue;
        RememberHit(hit);
        tVect3 point = box->center + axis * half + hit.normal * depth;
        // Only the ray along +Y is capped, and its contact then sits at the hit point.
        if (i == 1 && depth > kCeilingCap)
        {
            depth = kCeilingCap;
            point = hit.point;
        }
        contacts[count++] = LevelContact(point, hit.normal, depth);
    }
    // Hits that left no contact count as no collision here, unlike in BoxRaysOnBsp.
    if (count == 0) return 0;
    MergeContacts(&count, contacts);
    return answer;
}
