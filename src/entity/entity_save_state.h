// The state of the one entity save or load in progress: the reference list, the pointers
// waiting to be relinked, the callback list, and what a load must finish or undo once it knows
// whether it succeeded.
#pragma once

#include "quorblet/entity_fields.h"
#include "quorblet/entity_physics.h"

#include <vector>

class cPhysicsObject;

struct tEntitySaveState
{
    // A body of the physics manager that a loaded entity takes over once the load succeeds.
    struct tBodyLink
    {
        cObjEntity* entity;
        int index;
        cPhysicsObject* body;
        cPhysicsObject** member; // the field holding it, cleared when the load fails
        // The collision callback it takes with it (null: the body's own stays).
        tPhysCallBack callback;
        int parameter;
    };

    cObjManager* manager = nullptr;
    tEntityList references;
    std::vector<cSafePtr*> relink;
    std::vector<const void*> callbacks;
    std::vector<tBodyLink> bodyLinks;
    // Shaders a load loaded; given back when it fails.
    std::vector<int> loadedShaders;
};

tEntitySaveState& EntitySaveState();
