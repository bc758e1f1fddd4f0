// cPhysStateStack: a ring of the last valid vehicle states, bounded so that popping ends once the
// held states are gone.
#include "quorblet/physics_object_vehicle_parts.h"

void cPhysStateStack::Push(const tPhysVehicleState& s)
{
    newest = (newest + 1) % kCapacity;
    records[newest] = s;
    if (count < kCapacity) ++count;
}

int cPhysStateStack::Pop(tPhysVehicleState& out)
{
    if (count == 0) return 0;
    out = records[newest];
    newest = (newest + kCapacity - 1) % kCapacity;
    --count;
    return 1;
}

int cPhysStateStack::Peek(tPhysVehicleState& out) const
{
    if (count == 0) return 0;
    out = records[newest];
    return 1;
}
