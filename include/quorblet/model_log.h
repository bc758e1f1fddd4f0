// The log channel of the model, mesh, skeleton and animation code.
#pragma once

#include "quorblet/log_channels.h"

constexpr int MESHMAN_CHANNEL = LOG_CHANNEL_MESHMAN;
