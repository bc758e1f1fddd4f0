// Object physics' world parameters, as far as the particle models read them. Object physics
// owns and sets them (its "gravity" parameter stores the negated number, so 9.81 gives -9.81);
// until it does, the gravity is 0.
#pragma once

// The exported world parameters. The particle models read only the gravity, the first float.
struct tWorld
{
    float gravity;
    float airFriction;    // start value of every body's linear air friction
    float groundFriction; // kept for the host; no body reads it
    float bodyRestitCoef; // restitution of the impulse between bodies
};

extern tWorld world;
