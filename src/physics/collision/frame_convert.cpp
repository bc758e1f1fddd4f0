// Points and directions between world space and a box's frame, optionally in the cyclic order
// that puts one box axis first (the frame of that axis's faces).
#include "quorblet/collision_shapes.h"

namespace
{
int CyclicId(char axisId)
{
    return (axisId % 3 + 3) % 3;
}
} // namespace

void Local2World(const tVect3& p, const tVect3& origin, const tVect3* axes, tVect3& out)
{
    if (!axes) return;
    out = origin + p.x * axes[0] + p.y * axes[1] + p.z * axes[2];
}

void Local2WorldDir(const tVect3& p, const tVect3* axes, tVect3& out)
{
    if (!axes) return;
    out = p.x * axes[0] + p.y * axes[1] + p.z * axes[2];
}

void Local2World(const tVect3& p, const tVect3& origin, const tVect3* axes, char axisId, tVect3& out)
{
    // p holds (xk, xk+1, xk+2); put each back on its own axis.
    const int k = CyclicId(axisId);
    tVect3 local;
    for (int i = 0; i < 3; ++i)
        local[(k + i) % 3] = p[i];
    Local2World(local, origin, axes, out);
}

void World2Local(const tVect3& p, const tVect3& origin, const tVect3* axes, tVect3& out)
{
    if (!axes) return;
    const tVect3 offset = p - origin;
    out = tVect3(Dot(offset, axes[0]), Dot(offset, axes[1]), Dot(offset, axes[2]));
}

void World2Local(const tVect3& v, const tVect3* axes, tVect3& out)
{
    if (!axes) return;
    out = tVect3(Dot(v, axes[0]), Dot(v, axes[1]), Dot(v, axes[2]));
}

void World2Local(const tVect3& p, const tVect3& origin, const tVect3* axes, char axisId, tVect3& out)
{
    if (!axes) return;
    const int k = CyclicId(axisId);
    tVect3 local;
    World2Local(p, origin, axes, local);
    for (int i = 0; i < 3; ++i)
        out[i] = local[(k + i) % 3];
}
