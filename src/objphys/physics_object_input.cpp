// Refusing numbers that are not finite, with a log line.
#include "physics_object_input.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

#include <cmath>

namespace
{
// Tests numbers, vectors and 3x3 matrices for NaN and infinity, and logs a warning with the call's
// name when one fails. Refuse returns false, so a check can hand its result straight back.
bool Refuse(const char* call)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] %s: a number that is not finite was refused\n",
                            call);
    return false;
}
} // namespace

bool PhysAcceptsNumber(float value, const char* call)
{
    return std::isfinite(value) || Refuse(call);
}

bool PhysAcceptsVector(const tVect3& value, const char* call)
{
    return (std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z)) || Refuse(call);
}

bool PhysAcceptsMatrix(const m3x3& value, const char* call)
{
    // The first bad row returns, so one matrix gives at most one log line.
    for (int r = 0; r < 3; ++r)
        if (!std::isfinite(value[r][0]) || !std::isfinite(value[r][1]) || !std::isfinite(value[r][2]))
            return Refuse(call);
    return true;
}
