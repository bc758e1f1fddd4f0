// The reference rigid-body world the physics benchmarks measure against: the same gravity,
// constraint softness and solver iterations as the engine's scenes. The reference is Debian's
// build of ODE 0.16, whose numbers are doubles; the engine's step works in floats.
#pragma once

#include <ode/ode.h>

#include <cstdio>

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

// The line each physics benchmark prints about the reference, read from the library itself.
inline void PrintOdeBuild()
{
    dInitODE2(0);
    std::printf("Reference: ODE %s-precision build (%s); the engine steps in single precision\n",
                dCheckConfiguration("ODE_double_precision") ? "double" : "single", dGetConfiguration());
}
} // namespace bench
