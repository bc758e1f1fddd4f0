// The physics data a body of each kind is built with.
#pragma once

#include "quorblet/physics_object.h"

#include <memory>

// A new data object of the kind's class with its start values; null for a kind no data is built
// for (7, 8, the soft human's 9, and any number outside the kinds).
std::unique_ptr<cPhysObj> MakePhysObjData(PhysObjType kind);
