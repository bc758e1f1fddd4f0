// What the effects whose particles are model instances share: the frame of a pose, drawing a
// model tinted on a black ambient, the drag of the friction types and the bounce off the level
// that brings slow particles to rest.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBspTree;
class cModel;

// Fewer slow bounces than this and a particle still moves.
inline constexpr int kFxRestBounces = 10;
// Slower than this a bounce counts toward rest.
inline constexpr float kFxRestSpeed = 8.0f;
// Half the side of an effect's box around its position before it grows.
inline constexpr float kFxBoundsMargin = 0.01f;

// The rotation of the angles (x, y, z in degrees) with the position as translation.
m4x4 FxPoseMatrix(const tVect3& angles, const tVect3& position);
// A fresh fraction rand() / 32767 in [0, 1].
float FxUniform();
// The drag coefficient of a friction type: 1 the factor, 2 its square, 3 its cube, else none.
float FxDrag(int frictionType, float factor);
// Each component moves toward target by step without passing it.
tVect3 FxApproach(const tVect3& value, const tVect3& target, float step);
// The unit direction of velocity with each component jittered within +-jitter, at the same speed.
tVect3 FxJitterDirection(const tVect3& velocity, float jitter);

// Saves the device's ambient colour, makes it opaque black for models tinted by their colour and
// puts it back when it goes.
class cFxBlackAmbient
{
public:
    cFxBlackAmbient();
    ~cFxBlackAmbient();
    cFxBlackAmbient(const cFxBlackAmbient&) = delete;
    cFxBlackAmbient& operator=(const cFxBlackAmbient&) = delete;

private:
    unsigned m_saved = 0;
};

// Gives the model the packed colour as four channels and the transform (when given) and draws it.
void DrawFxModel(cModel& model, uint32_t colour, const m4x4* tm);

// A moving body as the bounce sees it.
struct tFxBody
{
    tVect3& position;
    tVect3& velocity;
    tVect3& spin;
    uint8_t& rest; // moves while non-zero
};

// How a bounce treats the ray results without a resolved hit and entity hits.
enum eFxBounceRules
{
    FX_BOUNCE_RAY_FAILS = 1,     // -1 rests a slow body and turns a fast one round
    FX_BOUNCE_NO_SURFACE = 2,    // 2 likewise
    FX_BOUNCE_PASS_ENTITIES = 4, // entities that do not stop particles are passed through
};

// One ray over the step from previous to the body's position: on a hit the velocity is reflected
// with the coefficient k (the spin scaled by it), the body goes back, its direction is jittered,
// and a slow body counts a bounce toward rest, resting 0.02 off the surface at the last.
void FxBounce(cBspTree& level, uint32_t rayFlags, const tVect3& previous, tFxBody body, float k, float jitter,
              int rules);
