// Logging of the sound engine: its channel and the report of a broken precondition of a call,
// which the engine logs and answers with a neutral result instead of an assertion dialog.
#pragma once

#include "quorblet/log_channels.h"
#include "quorblet/vector.h"

#include <cmath>

constexpr int kSoundChannel = LOG_CHANNEL_SOUND; // "SOUND"

// Logs "'condition' : 'message' in 'file' at line n".
void SoundReportFailure(const char* condition, const char* message, const char* file, int line);

#define SND_FAIL(condition, message) SoundReportFailure(condition, message, __FILE_NAME__, __LINE__)

// Values from the game end up in the driver, where one that is not a number would sound at full
// volume or from nowhere: the engine's setters take finite values only. False, logged, otherwise.
inline bool SoundValueFinite(float value, const char* message)
{
    if (std::isfinite(value)) return true;
    SND_FAIL("isfinite(value)", message);
    return false;
}

inline bool SoundValueFinite(const tVect3& value, const char* message)
{
    // Each coordinate is tested on its own: a caller has usually just stored the vector, and a
    // load of two coordinates at once that spans two of its stores waits for both to land.
    if (std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z)) return true;
    SND_FAIL("isfinite(value)", message);
    return false;
}
