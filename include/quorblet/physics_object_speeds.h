// tSpeeds: the movement tuning shared by every controlled body (cPhysicsObject::speed). Speeds
// are in metres per second; the ramps build up by the accelerations each fixed step while running.
#pragma once

struct tSpeeds
{
    float forward = 3.0f;
    float backward = 3.0f;
    float strafe = 1.5f;
    float jump = 4.6f;
    float runCoef = 2.0f;
    float crouchRunCoef = 0.5f;
    float strafeRunCoef = 2.66f;
    float onAirCoef = 0.01f; // the control a body keeps in the air
    float crouchCoef = 0.3f; // the speed factor of a crouching body
    float acceleration = 0.2f;
    float strafeAcceleration = 0.2f;
};
