// Trees and bushes of a level: static models whose definitions are marked as bushes bend away from
// entities moving through them and swing back over their restore time; trees are only marked.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <cstdint>

struct tBspEntityLinks;

// An entry of the game's table of tree types (cBspTree::SetTreeTypes).
struct tTreeType
{
    const char* name;      // model definition name, compared without case
    int32_t type;          // a bush inside the bush type range, else a tree
    float maxSwing;        // degrees
    float maxCollAngle;    // degrees
    int32_t underWater;    // non-zero: under water
    float collRestoreTime; // seconds; 0 takes the default
};

// Bush flags (tBspBush::flags).
enum : uint16_t
{
    BUSH_PUSHED = 0x1,   // touched: bent by an active record
    BUSH_SWINGING = 0x2, // bent and swinging back
    BUSH_UNDER_WATER = 0x4,
    BUSH_ACTIVE = BUSH_PUSHED | BUSH_SWINGING,
};

// One bush, in static model order.
struct tBspBush
{
    tAABB collBox{0, 0, 0, 0, 0, 0};         // the part of the model's bound that entities push
    int32_t model = -1;                      // static model index
    const tBspEntityLinks* entity = nullptr; // the entity that touched it last
    int32_t touchFrame = 0;                  // the bush update frame of the last touch
    uint16_t flags = 0;
    int16_t activeSlot = -1; // -1 at rest
    m3x3 rest = i3x3;        // rotation from the model's stored angles
    int32_t phase = 0;       // 0..255, chosen at set-up
};

// A bush being bent.
struct tActiveBush
{
    int32_t bush = -1;
    int32_t touchTime = 0;   // level milliseconds of the last touch
    float startAngle = 0.0f; // radians: the bend at the last touch
    tVect3 bendDir{0.0f, 0.0f, 0.0f};
    tVect3 bendAxis{1.0f, 0.0f, 0.0f}; // horizontal unit vector
    float angle = 0.0f;                // radians, now
    tVect3 lastEntityPos{0.0f, 0.0f, 0.0f};
    tVect3 entityMove{0.0f, 0.0f, 0.0f}; // since the previous touch
};

// The wind over a level (cBspTree::SetWind).
struct tBspWind
{
    tVect3 vector{0.0f, 0.0f, 0.0f}; // as last given
    float strength = 0.0f;           // its length
    int on = 0;                      // strength above 0.0001
    tVect3 dir{0.0f, 0.0f, 0.0f};    // horizontal unit direction
    tVect3 side{0.0f, 0.0f, 0.0f};   // horizontal unit vector across dir
};

// Swing-back curves, 1 at the touch falling to 0 at the restore time: the first, damped swing for
// bushes in air, the second, a slow fall for bushes under water.
constexpr int BUSH_SWING_STEPS = 128;
float BushSwingCurve(int underWater, int step);
