// Checks of the numbers games give physics bodies: a value that is not finite is refused with a
// log line naming the call.
#pragma once

#include "quorblet/matrix.h"

bool PhysAcceptsNumber(float value, const char* call);
bool PhysAcceptsVector(const tVect3& value, const char* call);
bool PhysAcceptsMatrix(const m3x3& value, const char* call);
