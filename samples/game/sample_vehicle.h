// A car on the sample level's hill terrain: the console command "vehicle" sets a four-wheeled car
// down at the terrain's edge, drives it with scripted throttle, brakes it to a stop and drives it at
// the hill, stepping the object physics at once, and prints what it reached with the check line
// "vehicle check passed" (or what failed). Afterwards the car goes on with every frame.
// "enter" puts the player in the car (set down first if there is none): W throttle, S brake, A and
// D steer, and the camera follows behind it; "leave" brakes and gets out.
#pragma once

#include "quorblet/vector.h"

// Registers the command once the level is loaded.
void SampleVehicleStart();
void SampleVehicleUpdate(float seconds);
// While the player drives, the camera's place is behind the car.
bool SampleVehicleDriven();
tVect3 SampleVehicleEye();
// The game's use of the car: set down at the terrain's flat edge when there is none (false without
// a terrain), how far a point is from it (a large number without a car), getting in and out, and
// where a driver getting out stands (with a car).
bool SampleVehiclePark();
float SampleVehicleDistance(const tVect3& point);
// The car's outline, inside the frame, when the eye can see it (nothing without a car).
void SampleVehicleDraw(const tVect3& eye);
// Where the car is and how fast it goes (with a car).
tVect3 SampleVehiclePosition();
float SampleVehicleSpeed();
void SampleVehicleEnter();
void SampleVehicleLeave();
tVect3 SampleVehicleExit();
// Removes the command and the car; before the level goes.
void SampleVehicleStop();
