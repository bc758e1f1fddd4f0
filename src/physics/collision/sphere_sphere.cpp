// Sphere against sphere.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/finite_shapes.h"

#include <cmath>

int SphereVsSphere(const _tSphere& a, const _tSphere& b, _tColision& out)
{
    if (!collision::IsFinite(a) || !collision::IsFinite(b)) return 0;
    const tVect3 between = b.centre - a.centre;
    const float distance2 = VectLenSquared(between);
    const float reach = a.radius + b.radius;
    if (reach * reach <= distance2) return 0;
    out.normal = between;
    VectNor(out.normal);
    out.point = b.centre - b.radius * out.normal;
    const float distance = std::sqrt(distance2);
    // With B's centre inside A only the part of B that sticks out through A's surface counts,
    // so a sphere wholly inside the other gives no contact.
    out.depth = distance2 >= a.radius * a.radius ? reach - distance : distance + b.radius - a.radius;
    return out.depth > collision::kMinDepth ? 1 : 0;
}
