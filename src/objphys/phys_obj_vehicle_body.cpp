// cPhysObjVehicleBody: the level response of a vehicle's body.
#include "quorblet/physics_object_vehicle_body.h"

#include <cmath>

namespace
{
// A box contact while a wheel is gone: the body scrapes along the ground.
constexpr float kScrapeSpeedKept = 0.7f;
constexpr float kScrapeSpinKept = 0.8f;
// A box contact with a wall (its normal well away from the body's up axis) drags a little.
constexpr float kWallUpLimit = 0.2f;
constexpr float kWallSpeedKept = 0.987f;
} // namespace

void cPhysObjVehicleBody::SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed)
{
    MeetWorldSurface(col);
    const tVect3 n = col.normal;
    // The body bounces off a wall it meets side-on, not off the ground beneath it.
    const tVect3 across = Unit(tVect3(contactOffset.x, 0.0f, contactOffset.z));
    if (!StrikeWorldSurface(n, surfaceSpeed, 1.0f + restitution * std::fabs(Dot(across, n)))) return;
    if (col.surfaceFlag == PHYS_SURFACE_SCRAPE)
    {
        linVel *= kScrapeSpeedKept;
        angVel *= kScrapeSpinKept;
    }
    else if (col.surfaceFlag == PHYS_SURFACE_BOX && Dot(n, refOrientation.Row(1)) < kWallUpLimit)
        linVel *= kWallSpeedKept;
}

void cPhysObjVehicleBody::ComputeFrictionImpulse(const tVect3& J, float dt, tVect3& out, const tVect3& t,
                                                 const tVect3& Jt, int& stick)
{
    const float square = std::fabs(Dot(Unit(contactOffset), Unit(J)));
    FrictionImpulseWith(friction * square, J, dt, out, t, Jt, stick);
}
