// Joints in the sample's level: the console command "joints" hangs a door on a hinge to the world
// in room A, with limits of 0 and 90 degrees, and pushes it open; a holder standing in for the
// player picks up a crate, carries it and throws it. The physics is stepped 5 s at once and the
// check line "joints check passed" (or what failed) is printed. Afterwards the door and the crate
// go on with every frame.
#pragma once

// Registers the command once the level is loaded.
void SampleJointsStart();
void SampleJointsUpdate(float seconds);
// Removes the command and the bodies; before the level goes.
void SampleJointsStop();
