// The sample's sound: the playing driver (or the silent one when no output opens) inside the
// sample's call log (sample_sound_log.h), a short generated tone with the console command "beep"
// that plays it, a generated footstep the game plays as the player walks, the ambient loops a level
// places in its zones ("rain", "hum": the sound manager plays them as its listener enters a zone)
// and that listener, kept at the player's eye.
#pragma once

#include "quorblet/vector.h"
#include "quorblet/window_types.h"

#include <string>

// Writes the tone, the footstep, the loops and their sound script into the data folder, installs the
// playing driver, starts the sound manager and makes its listener.
void StartSampleSound(const std::string& data, tWindowHandle window);
// Once a frame.
void RefreshSampleSound();
// One footstep (the one before cut short).
void PlaySampleFootstep();
// Puts the listener at the eye, facing along look; once a frame.
void MoveSampleListener(const tVect3& eye, const tVect3& look);
// Pauses every sound playing, the zones' loops with them.
void PauseSampleSound();
// Moves the listener to the eye first, so that a zone left while paused stops its loops where they
// were paused, and then resumes every paused sound.
void ResumeSampleSound(const tVect3& eye, const tVect3& look);
void StopSampleSound();
