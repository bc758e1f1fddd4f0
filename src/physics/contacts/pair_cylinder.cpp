// The capped cylinder's pair tests: the segment along its axis swept by a sphere, met by placing
// spheres on the segment (and, against a plane, the cap spheres below it).
#include "physics/contacts/pair_tests.h"

#include "quorblet/phys_rigid_math.h"

#include <algorithm>
#include <cmath>

namespace COLLISION_BRUTE
{
namespace
{
// A segment of half length h about p along the unit axis a, swept by radius r. The round caps lie
// beyond the segment, so the shape reaches h + r from its centre.
struct tCapsule
{
    tVect3 p;
    tVect3 a;
    float h;
    float r;

    explicit tCapsule(const cCollGeom& g)
    {
        const auto& c = static_cast<const cCollCylinder&>(g);
        p = g.Position();
        a = c.GetAxisVector();
        h = 0.5f * c.GetLength();
        r = c.GetRadius();
    }
};

// Parallel axes: contacts at the two ends of the overlap along the first, or one in its middle.
int ParallelContacts(const tCapsule& c1, tCapsule c2, tPhysContactGeomParam* out, int room)
{
    // Turning an axis round leaves a capsule unchanged. It is done on a copy so that one parameter
    // can run the same way along both segments.
    if (Dot(c1.a, c2.a) < 0.0f) c2.a = -c2.a;
    // The point at alpha on the first axis lies beside alpha + kk on the second. With half lengths
    // 2 and 1 and kk = 1.5, the overlap runs from max(-2, -2.5) = -2 to min(2, -0.5) = -0.5.
    const float kk = Dot(c1.p - c2.p, c1.a);
    const float lo = std::max(-c1.h, -c2.h - kk), hi = std::min(c1.h, c2.h - kk);
    if (lo > hi) return 0;
    auto at = [&](float alpha, tPhysContactGeomParam& contact)
    { return TwoSphereContact(c1.p + c1.a * alpha, c1.r, c2.p + c2.a * (alpha + kk), c2.r, contact); };
    // If either end fails to touch, the single contact in the middle overwrites whatever was put
    // in out[0].
    if (room >= 2 && lo < hi && at(lo, out[0]) && at(hi, out[1])) return 2;
    return at(0.5f * (lo + hi), out[0]);
}
} // namespace

int CylPlaneContacts(const cCollGeom& cylinder, const cCollGeom& plane, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const tCapsule c(cylinder);
    const auto& pl = static_cast<const cCollPlane&>(plane);
    const tVect3 n = pl.GetNormal();
    // The plane bounds a half-space: a cap sunk past the capsule's thickness in one step (a thin
    // capsule falling fast) still touches, or it would fall for ever. Its depth is capped at the
    // capsule's own extent, so that it comes out without being flung.
    const float deepest = 2.0f * c.r + 2.0f * c.h;
    auto contact = [&](const tVect3& centre, tPhysContactGeomParam& to)
    {
        // How far the sphere at this centre reaches below the plane, whose points satisfy Dot(n,
        // x) + offset = 0. Zero counts as touching, and the negated test drops NaN.
        const float depth = c.r - pl.GetOffset() - Dot(n, centre);
        if (!(depth >= 0.0f)) return false;
        SetContact(to, centre - n * c.r, n, std::fmin(depth, deepest));
        return true;
    };
    // Chooses the end of the segment that lies lower along the plane's normal. If that end does
    // not touch, the other cannot either, so the test can stop there.
    const float sigma = Dot(n, c.a) > 0.0f ? -1.0f : 1.0f;
    if (!contact(c.p + c.a * (sigma * c.h), out[0])) return 0;
    if (room < 2) return 1;
    return contact(c.p - c.a * (sigma * c.h), out[1]) ? 2 : 1;
}

int CylSphContacts(const cCollGeom& cylinder, const cCollGeom& sphere, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const tCapsule c(cylinder);
    const tVect3 q = sphere.Position();
    // The point of the segment nearest to the sphere's centre. The sphere is passed first below,
    // so the normal points into the sphere, not into the cylinder.
    const float alpha = std::clamp(Dot(c.a, q - c.p), -c.h, c.h);
    return TwoSphereContact(q, static_cast<const cCollSphere&>(sphere).GetRadius(), c.p + c.a * alpha, c.r,
                            out[0]);
}

int CylBoxContacts(const cCollGeom& cylinder, const cCollGeom& box, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const tCapsule c(cylinder);
    tVect3 onSegment, onBox;
    SegmentBoxClosest(c.p + c.a * c.h, c.p - c.a * c.h, box.Position(), box.GetRot(),
                      static_cast<const cCollBox&>(box).GetDims(), onSegment, onBox);
    // With the points coinciding there is no direction between them, so a fixed normal is used
    // with the radius as depth.
    if (onSegment == onBox)
    {
        SetContact(out[0], onSegment, xNegAxis, c.r);
        return 1;
    }
    if (!TwoSphereContact(onSegment, c.r, onBox, 0.0f, out[0])) return 0;
    // The box point was passed as a second sphere of radius zero, which left the normal pointing
    // into the cylinder. Turning it makes it point into the box, the second argument, as in
    // CylSphContacts.
    for (int i = 0; i < 3; ++i)
        out[0].normal[i] = -out[0].normal[i];
    return 1;
}

// Finds the closest points of a segment and a solid box. The parameter t runs from 0 at e1 to 1 at
// e2, sides are full lengths, and the work is done in the box's frame.
void SegmentBoxClosest(const tVect3& e1, const tVect3& e2, const tVect3& centre, const float* R,
                       const tVect3& sides, tVect3& onSegment, tVect3& onBox)
{
    const tVect3 rel = e1 - centre, dir = e2 - e1;
    tVect3 s0, v;
    PHYSICS::RotTMul(&s0.x, R, &rel.x);
    PHYSICS::RotTMul(&v.x, R, &dir.x);
    float sign[3], region[3], crossing[3], v2[3];
    const tVect3 h = sides * 0.5f;
    for (int i = 0; i < 3; ++i)
    {
        // Each axis is mirrored where needed so that the segment moves in its positive direction.
        // Regions -1, 0 and 1 (below, within, above the box) are then only passed upwards, and
        // sign undoes the mirroring at the end.
        sign[i] = 1.0f;
        if (v[i] < 0.0f)
        {
            s0[i] = -s0[i];
            v[i] = -v[i];
            sign[i] = -1.0f;
        }
        v2[i] = v[i] * v[i];
        if (v[i] > 0.0f)
        {
            if (s0[i] < -h[i])
            {
                region[i] = -1.0f;
                crossing[i] = (-h[i] - s0[i]) / v[i];
            }
            else
            {
                region[i] = s0[i] > h[i] ? 1.0f : 0.0f;
                crossing[i] = (h[i] - s0[i]) / v[i];
            }
        }
        else
        {
            // No movement along this axis means a constant distance and no slope. A crossing at 2
            // lies past the segment's end, so it is never chosen as the next one.
            region[i] = 0.0f;
            crossing[i] = 2.0f;
        }
    }
    // The squared distance is piecewise quadratic in t: follow its slope across the crossings.
    float t = 0.0f;
    // Half the derivative of the squared distance at t = 0. The distance is convex, so a slope
    // that is not negative here makes e1 the closest point.
    float slope = 0.0f;
    for (int i = 0; i < 3; ++i)
        if (region[i] != 0.0f) slope -= v2[i] * crossing[i];
    if (slope < 0.0f)
    {
        // Each pass moves at least one axis into its next region, so three regions per axis bound it.
        for (int pass = 0; pass < 9 && t < 1.0f; ++pass)
        {
            float next = 1.0f;
            for (int i = 0; i < 3; ++i)
                if (crossing[i] > t && crossing[i] < next) next = crossing[i];
            float nextSlope = 0.0f;
            for (int i = 0; i < 3; ++i)
                if (region[i] != 0.0f) nextSlope += v2[i] * (next - crossing[i]);
            if (nextSlope >= 0.0f)
            {
                // The slope is linear between crossings, so its zero is found by interpolation. A
                // slope of -2 at t = 0.2 and 2 at 0.6 rises by 10 per unit, giving t = 0.4.
                t -= slope / ((nextSlope - slope) / (next - t));
                break;
            }
            for (int i = 0; i < 3; ++i)
            {
                if (crossing[i] != next) continue;
                region[i] += 1.0f;
                // The upper face is the next crossing for an axis that has just entered the box,
                // and the face to measure the slope from once it has left.
                crossing[i] = (h[i] - s0[i]) / v[i];
            }
            t = next;
            slope = nextSlope;
        }
        t = std::min(t, 1.0f);
    }
    onSegment = e1 + dir * t;
    tVect3 local;
    for (int i = 0; i < 3; ++i)
        local[i] = sign[i] * std::clamp(s0[i] + t * v[i], -h[i], h[i]);
    PHYSICS::RotMul(&onBox.x, R, &local.x);
    onBox += centre;
}

int CylCylContacts(const cCollGeom& first, const cCollGeom& second, tPhysContactGeomParam* out, int room)
{
    if (room < 1) return 0;
    const tCapsule c1(first), c2(second);
    const float k = Dot(c1.a, c2.a);
    // The closest-point formulas divide by this determinant, so nearly parallel axes (a sine below
    // 0.01) take the overlap route instead.
    if (1.0f - k * k < 0.0001f) return ParallelContacts(c1, c2, out, room);
    // 0 free, else the end (+1 or -1) the parameter is fixed at.
    int fixed1 = 0, fixed2 = 0;
    // Each pass solves for the free parameters, then either fixes one that ran off its segment,
    // releases one that should move inwards, or finishes. Three states for each parameter make
    // nine combinations; no contact is given if the passes run out.
    for (int pass = 0; pass < 9; ++pass)
    {
        float alpha1, alpha2;
        const tVect3 d = c1.p - c2.p;
        if (!fixed1 && !fixed2)
        {
            const float det = 1.0f - k * k;
            const float q1 = Dot(d, c1.a), q2 = Dot(d, c2.a);
            alpha1 = (k * q2 - q1) / det;
            alpha2 = (q2 - k * q1) / det;
        }
        else if (fixed1 && !fixed2)
        {
            alpha1 = float(fixed1) * c1.h;
            // With one point fixed, the best partner is its projection onto the other axis, which
            // may in turn lie beyond that segment and be fixed by the checks below.
            alpha2 = Dot(c2.a, c1.p + c1.a * alpha1 - c2.p);
        }
        else if (!fixed1)
        {
            alpha2 = float(fixed2) * c2.h;
            alpha1 = Dot(c1.a, c2.p + c2.a * alpha2 - c1.p);
        }
        else
        {
            alpha1 = float(fixed1) * c1.h;
            alpha2 = float(fixed2) * c2.h;
        }
        const tVect3 s1 = c1.p + c1.a * alpha1, s2 = c2.p + c2.a * alpha2;
        if (!fixed1 && (alpha1 < -c1.h || alpha1 > c1.h))
        {
            fixed1 = alpha1 < -c1.h ? -1 : 1;
            continue;
        }
        if (!fixed2 && (alpha2 < -c2.h || alpha2 > c2.h))
        {
            fixed2 = alpha2 < -c2.h ? -1 : 1;
            continue;
        }
        const tVect3 w = s1 - s2;
        // Half the derivatives of the squared distance by alpha1 and alpha2. A positive one at the
        // upper end, or a negative one at the lower, means that moving inwards brings the points
        // closer, so that end is released.
        const float w1 = Dot(w, c1.a), w2 = -Dot(w, c2.a);
        if (fixed1 && ((fixed1 > 0 && w1 > 0.0f) || (fixed1 < 0 && w1 < 0.0f)))
        {
            fixed1 = 0;
            continue;
        }
        if (fixed2 && ((fixed2 > 0 && w2 > 0.0f) || (fixed2 < 0 && w2 < 0.0f)))
        {
            fixed2 = 0;
            continue;
        }
        return TwoSphereContact(s1, c1.r, s2, c2.r, out[0]);
    }
    return 0;
}
} // namespace COLLISION_BRUTE
