// The pair tests of spheres and of boxes against planes, and the two-sphere contact that the
// sphere and cylinder tests share.
#include "physics/contacts/pair_tests.h"

#include "physics/rigid/joint_geometry.h"
#include "quorblet/coll_geom.h"

#include <cmath>

namespace COLLISION_BRUTE
{
namespace
{
// The casts in these helpers are unchecked, so a pair test must be called with geometries of the
// kinds it names, in that order.
const cCollSphere& Sphere(const cCollGeom& g)
{
    return static_cast<const cCollSphere&>(g);
}
const cCollPlane& Plane(const cCollGeom& g)
{
    return static_cast<const cCollPlane&>(g);
}
const cCollBox& Box(const cCollGeom& g)
{
    return static_cast<const cCollBox&>(g);
}
} // namespace

// Leaves the contact's bodies alone; Emit fills them in later.
void SetContact(tPhysContactGeomParam& contact, const tVect3& position, const tVect3& normal, float depth)
{
    for (int i = 0; i < 3; ++i)
    {
        contact.pos[i] = position[i];
        contact.normal[i] = normal[i];
    }
    contact.depth = depth;
}

// The normal points from the second sphere into the first, and the position lies midway between
// the two surfaces. With radii 1 and 2 and centres at 2.5 and 0, the surfaces lie at 1.5 and 2, so
// the contact is at 1.75 with depth 0.5.
int TwoSphereContact(const tVect3& p1, float r1, const tVect3& p2, float r2, tPhysContactGeomParam& out)
{
    const tVect3 delta = p1 - p2;
    const float d = VectLen(delta);
    if (!(d <= r1 + r2)) return 0;
    // Coinciding centres give no direction, so the other branch uses a fixed axis and the full sum
    // of the radii as depth.
    if (d > 0.0f)
    {
        const tVect3 n = delta / d;
        SetContact(out, p1 + n * (0.5f * (r2 - r1 - d)), n, r1 + r2 - d);
    }
    else
        SetContact(out, p1, xAxis, r1 + r2);
    return 1;
}

int SphereSphereContacts(const cCollGeom& a, const cCollGeom& b, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    return TwoSphereContact(a.Position(), Sphere(a).GetRadius(), b.Position(), Sphere(b).GetRadius(), out[0]);
}

int SpherePlaneContacts(const cCollGeom& sphere, const cCollGeom& plane, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const float r = Sphere(sphere).GetRadius();
    const tVect3 centre = sphere.Position();
    const float s = Plane(plane).Dist(centre);
    if (!(s - r <= 0.0f)) return 0;
    const tVect3 n = Plane(plane).GetNormal();
    // The contact sits at the sphere's lowest point along the normal, not on the plane.
    SetContact(out[0], centre - n * r, n, r - s);
    return 1;
}

int SphereBoxContacts(const cCollGeom& sphere, const cCollGeom& box, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const float r = Sphere(sphere).GetRadius();
    const tVect3 centre = sphere.Position();
    const tVect3 h = Box(box).GetDims() * 0.5f;
    const float* R = box.GetRot();
    const tVect3 rel = centre - box.Position();
    tVect3 t;
    // Into the box's frame, where the nearest point of the box comes from clamping each
    // coordinate. If nothing was clamped, the centre is inside the box.
    PHYSICS::RotTMul(&t.x, R, &rel.x);
    bool clamped = false;
    for (int i = 0; i < 3; ++i)
    {
        const float c = std::fmin(std::fmax(t[i], -h[i]), h[i]);
        clamped |= c != t[i];
        t[i] = c;
    }
    if (!clamped)
    {
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(t[i]) > std::fabs(t[axis])) axis = i;
        const float sign = t[axis] > 0.0f ? 1.0f : -1.0f;
        // The depth is what remains to the chosen face plus the radius: half size 1, coordinate
        // 0.7 and radius 0.5 give 0.8. The normal points into the box, as it does below.
        SetContact(out[0], centre, -(box.Axis(axis) * sign), h[axis] - std::fabs(t[axis]) + r);
        return 1;
    }
    tVect3 q;
    PHYSICS::RotMul(&q.x, R, &t.x);
    const tVect3 v = rel - q;
    const float dist = VectLen(v);
    if (r - dist < 0.0f) return 0;
    float n[3] = {-v.x, -v.y, -v.z};
    PHYSICS::NormalizeRobust(n);
    SetContact(out[0], q + box.Position(), {n[0], n[1], n[2]}, r - dist);
    return 1;
}

int BoxPlaneContacts(const cCollGeom& box, const cCollGeom& plane, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const tVect3 n = Plane(plane).GetNormal();
    const tVect3 sides = Box(box).GetDims();
    const tVect3 p = box.Position();
    float A[3], B[3];
    tVect3 u[3];
    for (int i = 0; i < 3; ++i)
    {
        u[i] = box.Axis(i);
        // A is the signed height of a full edge along the normal, and B its size. Half the sum of
        // B is the box's reach towards the plane.
        A[i] = sides[i] * Dot(n, u[i]);
        B[i] = std::fabs(A[i]);
    }
    float depth = 0.5f * (B[0] + B[1] + B[2]) - Dot(n, p) - Plane(plane).GetOffset();
    if (!(depth >= 0.0f)) return 0;
    // Steps against the normal along each axis to reach the deepest corner.
    tVect3 corner = p;
    for (int i = 0; i < 3; ++i)
        corner += u[i] * (A[i] > 0.0f ? -0.5f * sides[i] : 0.5f * sides[i]);
    SetContact(out[0], corner, n, depth);
    // The further corners lie along the edges of smallest projection, cheapest first.
    int edges[2];
    if (B[0] < B[1])
    {
        if (B[2] < B[0])
            edges[0] = 2, edges[1] = 0;
        else
            edges[0] = 0, edges[1] = B[1] < B[2] ? 1 : 2;
    }
    else
    {
        if (B[2] < B[1])
            edges[0] = 2, edges[1] = B[0] < B[1] ? 0 : 1;
        else
            edges[0] = 1, edges[1] = B[0] < B[2] ? 0 : 2;
    }
    // Each corner at its own depth: the deepest corner's less the projections of the edges to it;
    // the fourth lies across the face, along both edges.
    tVect3 along[2];
    // Leads away from the deepest corner along the edge, so each step raises the point by that
    // edge's B.
    for (int k = 0; k < 2; ++k)
        along[k] = u[edges[k]] * (A[edges[k]] > 0.0f ? sides[edges[k]] : -sides[edges[k]]);
    const struct
    {
        tVect3 offset;
        float rise;
    } further[3] = {
        {along[0], B[edges[0]]}, {along[1], B[edges[1]]}, {along[0] + along[1], B[edges[0]] + B[edges[1]]}};
    int count = 1;
    for (const auto& next : further)
    {
        // The rises do not decrease, so the first corner above the plane ends the search. With B
        // of 0.1, 0.3 and 0.9 and depth 0.25, the second corner is 0.15 deep and the third, 0.3
        // up, stops the loop at two contacts.
        if (count >= room || depth - next.rise < 0.0f) break;
        SetContact(out[count++], corner + next.offset, n, depth - next.rise);
    }
    return count;
}
} // namespace COLLISION_BRUTE
