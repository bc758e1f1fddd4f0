// The world parameters set by name, the fixed step and the host's initial-state table.
#include "quorblet/physics_object_world.h"

#include <cstdlib>
#include <strings.h>

float PHYS_DELTA_TIME = 0.01f;
int g_nPhysDebugDump = 0;
int32_t g_nPhysInitialStateCount = 0;
tPhysInitialState* g_pPhysInitialStates = nullptr;

namespace
{
struct tWorldParam
{
    const char* key;
    float tWorld::*field;
    float sign; // the gravity is kept negated
};

// Keys match in any letter case. A new parameter needs just a row here, with -1 as sign if it is
// stored negated.
constexpr tWorldParam kWorldParams[] = {
    {"gravity", &tWorld::gravity, -1.0f},
    {"airFriction", &tWorld::airFriction, 1.0f},
    {"groundFriction", &tWorld::groundFriction, 1.0f},
    {"bodyRestitCoef", &tWorld::bodyRestitCoef, 1.0f},
};
} // namespace

int PhysSetWorldParam(const char* name, const char* value)
{
    if (!name || !value) return 0;
    for (const tWorldParam& param : kWorldParams)
    {
        if (strcasecmp(name, param.key) != 0) continue;
        // "9.81" for gravity is stored as -9.81. Text that is not a number becomes 0 through atof
        // and still counts as set.
        world.*param.field = param.sign * static_cast<float>(std::atof(value));
        return 1;
    }
    return 0;
}

int PhysWorldInit(int)
{
    // The chain stops at the first parameter that fails, leaving the later ones untouched. The
    // upper-case key works because the lookup ignores case.
    return PhysSetWorldParam("gravity", "9.81") && PhysSetWorldParam("airFriction", "0.12") &&
           PhysSetWorldParam("groundFriction", "0.5") && PhysSetWorldParam("BODYRESTITCOEF", "0.3");
}

void PhysWorldRelease() {}

void PhysInitInitialState()
{
    // Without a table there is nothing to reset. The count must not exceed the entries the table
    // really has.
    if (!g_pPhysInitialStates) return;
    for (int32_t i = 0; i < g_nPhysInitialStateCount; ++i)
    {
        tPhysInitialState& state = g_pPhysInitialStates[i];
        state.position = nullVect;
        state.orientation = i3x3;
        for (tVect3& v : state.vectors)
            v = nullVect;
    }
}
