// The sample's sound: the playing driver (or the silent one when no output opens) inside the
// sample's call log (sample_sound_log.h), a short generated tone with the console command "beep"
// that plays it, and a generated footstep the game plays as the player walks.
#pragma once

#include "quorblet/window_types.h"

#include <string>

// Writes the tone, the footstep and their sound script into the data folder, installs the playing driver and
// starts the sound manager.
void StartSampleSound(const std::string& data, tWindowHandle window);
// Once a frame.
void RefreshSampleSound();
// One footstep (the one before cut short).
void PlaySampleFootstep();
// Pauses or resumes every sound playing.
void PauseSampleSound(bool paused);
void StopSampleSound();
