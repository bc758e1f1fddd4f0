// cPhysObjVehicleBody: the physics data of a vehicle's body (kind 10): a box whose level response
// reads the surface flag the vehicle writes on its contacts, bounces only by the sideways part of
// the contact offset, grips by how squarely the impulse meets that offset, and keeps its spin.
#pragma once

#include "quorblet/physics_object_box.h"

#include <cstdint>

// Surface flags of the vehicle's level contacts (`_tColision::surfaceFlag`), read by its body's
// response: a box on the level, a box on the ground under the body while a wheel is gone, a
// bump stop.
constexpr int32_t PHYS_SURFACE_BOX = 0;
constexpr int32_t PHYS_SURFACE_SCRAPE = 1;
constexpr int32_t PHYS_SURFACE_BUMP_STOP = 2;

class cPhysObjVehicleBody : public cPhysObjBox
{
public:
    using cPhysObjBox::cPhysObjBox;

    void SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed) override;
    void ComputeFrictionImpulse(const tVect3& J, float dt, tVect3& out, const tVect3& t, const tVect3& Jt,
                                int& stick) override;
    // The wheels and springs carry the body's turning: contacts take none of its spin.
    void DampSpin(const tVect3&, int) override {}
};
