// Sphere against upright cylinder, by the region of the sphere's centre.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/finite_shapes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Region bits of the sphere's centre.
constexpr int kAbove = 1;
constexpr int kBelow = 2;
constexpr int kOutside = 4;

// The horizontal unit vector from the sphere's centre towards the axis. A centre on the axis
// has no such direction; it is taken as lying just off the axis in +x.
tVect3 TowardsAxis(float dx, float dz)
{
    tVect3 n(-dx, 0.0f, -dz);
    if (!VectNor(n)) n = tVect3(-1.0f, 0.0f, 0.0f);
    return n;
}

// The centre lies inside the cylinder: the sphere leaves through the top, the bottom or the
// side, whichever way is shortest.
void InsideContact(const _tSphere& sphere, const _tCylinder& cylinder, float dx, float dz, _tColision& out)
{
    const tVect3& s = sphere.centre;
    const float rho = sphere.radius;
    const float top = cylinder.center.y + cylinder.halfHeight;
    const float bottom = cylinder.center.y - cylinder.halfHeight;
    const float throughTop = top - s.y + rho;
    const float throughBottom = s.y - bottom + rho;
    const float throughSide = cylinder.radius - std::sqrt(dx * dx + dz * dz) + rho;
    const float vertical = std::min(throughTop, throughBottom);
    if (throughSide < vertical)
    {
        out.normal = TowardsAxis(dx, dz);
        out.depth = throughSide;
        out.point = tVect3(s.x + rho * out.normal.x, s.y, s.z + rho * out.normal.z);
    }
    else if (throughBottom < throughTop)
    {
        out.point = tVect3(s.x, s.y + rho, s.z);
        out.normal = tVect3(0.0f, 1.0f, 0.0f);
        out.depth = out.point.y - bottom;
    }
    else
    {
        out.point = tVect3(s.x, s.y - rho, s.z);
        out.normal = tVect3(0.0f, -1.0f, 0.0f);
        out.depth = top - out.point.y;
    }
}

// The centre lies above or below the cylinder and within its radius: contact with a cap.
void CapContact(const _tSphere& sphere, float gap, float facing, _tColision& out)
{
    if (gap >= sphere.radius) return;
    const tVect3& s = sphere.centre;
    out.point = tVect3(s.x, s.y - facing * sphere.radius, s.z);
    out.normal = tVect3(0.0f, -facing, 0.0f);
    out.depth = sphere.radius - gap;
}

// The centre lies above or below the cylinder and outside its radius: contact with a rim.
// `facing` is +1 above the top rim, -1 below the bottom one.
void RimContact(const _tSphere& sphere, const _tCylinder& cylinder, float dx, float dz, float facing,
                _tColision& out)
{
    const tVect3& s = sphere.centre;
    const tVect3& c = cylinder.center;
    const float rimY = c.y + facing * cylinder.halfHeight;
    const float above = facing * (s.y - rimY);
    const float outside = std::sqrt(dx * dx + dz * dz) - cylinder.radius;
    const float gap2 = above * above + outside * outside;
    if (gap2 >= sphere.radius * sphere.radius) return;
    out.depth = sphere.radius - std::sqrt(gap2);
    out.normal = tVect3(-dx, -facing * cylinder.radius, -dz);
    VectNor(out.normal);
    tVect3 outward(dx, 0.0f, dz);
    VectNor(outward);
    const tVect3 rim(c.x + cylinder.radius * outward.x, rimY, c.z + cylinder.radius * outward.z);
    out.point = rim - out.depth * out.normal;
}
} // namespace

int SphereVsCylinder(const _tSphere& sphere, const _tCylinder& cylinder, _tColision& out)
{
    if (!collision::IsFinite(sphere) || !collision::IsFinite(cylinder)) return 0;
    const tVect3& s = sphere.centre;
    const tVect3& c = cylinder.center;
    const float top = c.y + cylinder.halfHeight;
    const float bottom = c.y - cylinder.halfHeight;
    const float dx = s.x - c.x;
    const float dz = s.z - c.z;
    const float distance2 = dx * dx + dz * dz;

    out.depth = -1.0f;
    int region = s.y > top ? kAbove : (s.y < bottom ? kBelow : 0);
    if (distance2 > cylinder.radius * cylinder.radius) region |= kOutside;

    switch (region)
    {
    case 0:
        InsideContact(sphere, cylinder, dx, dz, out);
        break;
    case kAbove:
        CapContact(sphere, s.y - top, 1.0f, out);
        break;
    case kBelow:
        CapContact(sphere, bottom - s.y, -1.0f, out);
        break;
    case kOutside:
    {
        const float distance = std::sqrt(distance2);
        if (distance < sphere.radius + cylinder.radius)
        {
            out.normal = TowardsAxis(dx, dz);
            out.depth = sphere.radius - distance + cylinder.radius;
            out.point = tVect3(s.x + sphere.radius * out.normal.x, s.y, s.z + sphere.radius * out.normal.z);
        }
        break;
    }
    case kAbove | kOutside:
        RimContact(sphere, cylinder, dx, dz, 1.0f, out);
        break;
    case kBelow | kOutside:
        RimContact(sphere, cylinder, dx, dz, -1.0f, out);
        break;
    }
    return out.depth > collision::kMinDepth ? 1 : 0;
}
