// The sample's sound: the playing driver (or the silent one when no output opens) inside the
// sample's call log (sample_sound_log.h), a short generated tone with the console command "beep"
// that plays it, a generated footstep the game plays as the player walks, and the ambient loops
// the level plays in its zones (rain outdoors, a hum).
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
enum class eSampleAmbience
{
    NONE,
    RAIN,
    HUM
};
// Starts the ambient loop (once; the one before stops), or stops it with NONE.
void SetSampleAmbience(eSampleAmbience ambience);
// Pauses or resumes every sound playing.
void PauseSampleSound(bool paused);
void StopSampleSound();
