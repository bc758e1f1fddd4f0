// The vehicle loader's hook: the vehicle code makes its objects here.
#include "phys_man_vehicle_section.h"

cPhysicsObject* NewStreamVehicle()
{
    return nullptr;
}
