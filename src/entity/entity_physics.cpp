// The object physics service entities use, installed by object physics (or a test).
#include "quorblet/entity_physics.h"

namespace
{
cEntityPhysics* g_entityPhysics = nullptr;
}

cEntityPhysics* GetEntityPhysics()
{
    return g_entityPhysics;
}

void SetEntityPhysics(cEntityPhysics* physics)
{
    g_entityPhysics = physics;
}
