// Crates in the sample's level: the console command "crates" drops crates into room A, a stack of
// three among them, and one into the pool of the open area, steps the object physics 6 s at once
// and prints where they came to rest with the check line "crates check passed" (or what failed).
// Afterwards the crates go on with every frame.
#pragma once

// Registers the command once the level is loaded.
void SampleCratesStart();
void SampleCratesUpdate(float seconds);
// Removes the command and the crates; before the level goes.
void SampleCratesStop();
