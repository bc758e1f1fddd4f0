// Upright cylinder against upright cylinder.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/finite_shapes.h"

#include <cmath>

// Contact from a towards b: out.normal points from a to b, and out.depth is the overlap along it.
// Touching heights or radii pass the early tests and are settled by the depth check at the end.
int CylinderVsCylinder(const _tCylinder& a, const _tCylinder& b, _tColision& out)
{
    if (!collision::IsFinite(a) || !collision::IsFinite(b)) return 0;
    const tVect3& c1 = a.center;
    const tVect3& c2 = b.center;
    const float heightGap = std::fabs(c1.y - c2.y);
    const float heightReach = a.halfHeight + b.halfHeight;
    if (heightGap > heightReach) return 0;
    const float dx = c2.x - c1.x;
    const float dz = c2.z - c1.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    const float radiusReach = a.radius + b.radius;
    if (distance > radiusReach) return 0;

    out.depth = radiusReach - distance;
    // With half-heights 1 and 1 and centres 1.8 apart in height, vertical is 0.2; with radii 0.5
    // and 0.5 and axes 0.4 apart, the sideways overlap is 0.6, so the vertical push wins.
    const float vertical = heightReach - heightGap;
    // Push apart along whichever way is shorter; coaxial cylinders can only be pushed vertically.
    if (vertical <= radiusReach - distance || distance <= collision::kCoaxial)
    {
        // Equal heights count as b below, giving a downward normal.
        const bool bAbove = c1.y < c2.y;
        out.normal = tVect3(0.0f, bAbove ? 1.0f : -1.0f, 0.0f);
        out.point =
            tVect3(c2.x - dx * 0.5f, bAbove ? c2.y - b.halfHeight : c2.y + b.halfHeight, c2.z - dz * 0.5f);
        out.depth = vertical;
    }
    else
    {
        out.normal = tVect3(dx, 0.0f, dz);
        VectNor(out.normal);
        out.point = c2 - b.radius * out.normal;
        out.point.y = (c1.y + c2.y) * 0.5f;
    }
    // out is already filled when this gives 0, so only the return value tells whether there is a
    // contact.
    return out.depth > collision::kMinDepth ? 1 : 0;
}
