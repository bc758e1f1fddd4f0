// Logging of the sound engine: its channel and the report of a broken precondition of a call,
// which the engine logs and answers with a neutral result instead of an assertion dialog.
#pragma once

#include "quorblet/log_channels.h"

constexpr int kSoundChannel = LOG_CHANNEL_SOUND; // "SOUND"

// Logs "'condition' : 'message' in 'file' at line n".
void SoundReportFailure(const char* condition, const char* message, const char* file, int line);

#define SND_FAIL(condition, message) SoundReportFailure(condition, message, __FILE_NAME__, __LINE__)
