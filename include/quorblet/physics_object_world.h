// The process-wide values of object physics: the world parameters (set by name, given their
// defaults by PhysWorldInit, which the host calls; the library never does), the fixed step, and
// the host's table of initial states. Results are 1 for success, 0 otherwise.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/phys_world_params.h"

#include <cstdint>

// Length of one fixed physics step in seconds. Writable by the game.
extern float PHYS_DELTA_TIME;
// Set to non-zero by the host to dump physics state while debugging; the library only keeps it.
extern int g_nPhysDebugDump;

// One initial state a host may provide; PhysInitInitialState resets the pose and vectors.
struct tPhysInitialState
{
    tVect3 position;
    m3x3 orientation;
    tVect3 vectors[4];
    int32_t reserved[6];
};

// The host's table of initial states; empty unless the host fills it.
extern int32_t g_nPhysInitialStateCount;
extern tPhysInitialState* g_pPhysInitialStates;

// Sets the four world parameters to their defaults; 1 when all were accepted. The argument is unused.
int PhysWorldInit(int);
void PhysWorldRelease();
// Sets one world parameter by its key ("gravity", "airFriction", "groundFriction",
// "bodyRestitCoef", any case) from text read as a number (text that is no number gives 0). The
// gravity is stored negated. An unknown key changes nothing and answers 0.
int PhysSetWorldParam(const char* name, const char* value);
// Every record of the initial-state table: zero position and vectors, identity orientation.
void PhysInitInitialState();
