// The reference rigid-body world the physics benchmarks measure against: the same gravity,
// constraint softness and solver iterations as the engine's scenes.
#pragma once

#include <ode/ode.h>

namespace bench
{
inline dWorldID CreateOdeWorld(int iterations)
{
    dInitODE2(0);
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -9.81, 0);
    dWorldSetCFM(world, 0.001);
    dWorldSetERP(world, 0.2);
    dWorldSetQuickStepNumIterations(world, iterations);
    return world;
}
} // namespace bench
