// The vehicles' place in the "PhysMan" stream. A vehicle is a body of kind 10 whose own Save and
// Load (overrides of cPhysicsObject's) write and read its record after the body record; the
// manager's loader makes the object through NewStreamVehicle.
#pragma once

class cPhysicsObject;

// A bare vehicle for the loader to fill.
cPhysicsObject* NewStreamVehicle();
