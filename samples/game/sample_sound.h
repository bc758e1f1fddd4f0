// The sample's sound: the playing driver (or the silent one when no output opens), a short
// generated tone, and the console command "beep" that plays it.
#pragma once

#include "quorblet/window_types.h"

#include <string>

// Writes the tone and its sound script into the data folder, installs the playing driver and
// starts the sound manager.
void StartSampleSound(const std::string& data, tWindowHandle window);
// Once a frame.
void RefreshSampleSound();
void StopSampleSound();
