// The physics data of each kind of body.
#include "phys_obj_kind_factory.h"

#include "quorblet/physics_object_box.h"
#include "quorblet/physics_object_kinds.h"
#include "quorblet/physics_object_vehicle_body.h"
#include "quorblet/physics_object_walker.h"

// Turns a kind number into a new data object of the matching class, built by its default
// constructor; both walker kinds share cPhysObjWalker. The caller owns the result and must check
// it for null. Deletion goes through a cPhysObj pointer, so that class needs a virtual destructor.
std::unique_ptr<cPhysObj> MakePhysObjData(PhysObjType kind)
{
    switch (kind)
    {
    case PHYS_OBJ_STATIC:
        return std::make_unique<cPhysObjStatic>();
    case PHYS_OBJ_PUSHER:
        return std::make_unique<cPhysObjPusher>();
    case PHYS_OBJ_WALKER:
    case PHYS_OBJ_PLAYER_WALKER:
        return std::make_unique<cPhysObjWalker>();
    case PHYS_OBJ_BOX:
        return std::make_unique<cPhysObjBox>();
    case PHYS_OBJ_CYLINDER:
        return std::make_unique<cPhysObjCylinder>();
    case PHYS_OBJ_SPHERE:
        return std::make_unique<cPhysObjSphere>();
    case PHYS_OBJ_VEHICLE:
        return std::make_unique<cPhysObjVehicleBody>();
    default:
        return nullptr;
    }
}
