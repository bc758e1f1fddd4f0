// The vehicle loader's hook: a vehicle is made bare and filled by its own Load.
#include "phys_man_vehicle_section.h"

#include "quorblet/physics_object_vehicle.h"

cPhysicsObject* NewStreamVehicle()
{
    return new cPhysVehicle();
}
