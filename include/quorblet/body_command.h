// tBodyCommand: what the owner of a character model tells it once per update: the inputs held
// (low 16 bits), the body state (high 16 bits, which the part's body state machine replaces with
// its own state flags), a second bit word for the game's scripts and the turn of the view.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

struct tBodyCommand
{
    uint32_t m_nCommand = 0;
    uint32_t m_nExtCommand = 0;
    // Degrees since the last command: x pitch, y yaw, z the lean input.
    tVect3 m_vRotation = nullVect;
};

enum : uint32_t
{
    BODYCMD_RUNTOGGLE = 0x1,
    BODYCMD_CROUCHTOGGLE = 0x2,
    BODYCMD_SPRINTTOGGLE = 0x4,
    BODYCMD_FORWARD = 0x8,
    BODYCMD_BACKWARD = 0x10,
    BODYCMD_STRAFELEFT = 0x20,
    BODYCMD_STRAFERIGHT = 0x40,
    BODYCMD_JUMP = 0x80,
    BODYCMD_FIRE = 0x100,
    BODYCMD_RELOAD = 0x200,
    BODYCMD_SECFIRE = 0x400,
    BODYCMD_DEAD = 0x10000,
    BODYCMD_HURT = 0x20000,
    BODYCMD_ONGROUND = 0x80000,
    BODYCMD_ONLADDER = 0x100000,
    BODYCMD_INWATER = 0x200000,
    BODYCMD_ASCENDING = 0x400000,
    BODYCMD_HARDFALL = 0x800000,
    BODYCMD_NEEDSRELOAD = 0x1000000,
    BODYCMD_CANRELOAD = 0x2000000,
};

constexpr uint32_t BODYCMD_INPUT_MASK = 0x0000FFFF;
constexpr uint32_t BODYCMD_STATE_MASK = 0xFFFF0000;

struct tBodyCommandConstant
{
    const char* name;
    uint32_t value;
};

// The constants in the order scripts register them.
inline constexpr tBodyCommandConstant g_bodyCommandConstants[] = {
    {"BODYCMD_RUNTOGGLE", BODYCMD_RUNTOGGLE},
    {"BODYCMD_CROUCHTOGGLE", BODYCMD_CROUCHTOGGLE},
    {"BODYCMD_SPRINTTOGGLE", BODYCMD_SPRINTTOGGLE},
    {"BODYCMD_FORWARD", BODYCMD_FORWARD},
    {"BODYCMD_BACKWARD", BODYCMD_BACKWARD},
    {"BODYCMD_STRAFELEFT", BODYCMD_STRAFELEFT},
    {"BODYCMD_STRAFERIGHT", BODYCMD_STRAFERIGHT},
    {"BODYCMD_JUMP", BODYCMD_JUMP},
    {"BODYCMD_FIRE", BODYCMD_FIRE},
    {"BODYCMD_SECFIRE", BODYCMD_SECFIRE},
    {"BODYCMD_RELOAD", BODYCMD_RELOAD},
    {"BODYCMD_ONGROUND", BODYCMD_ONGROUND},
    {"BODYCMD_ONLADDER", BODYCMD_ONLADDER},
    {"BODYCMD_INWATER", BODYCMD_INWATER},
    {"BODYCMD_ASCENDING", BODYCMD_ASCENDING},
    {"BODYCMD_HARDFALL", BODYCMD_HARDFALL},
    {"BODYCMD_DEAD", BODYCMD_DEAD},
    {"BODYCMD_HURT", BODYCMD_HURT},
    {"BODYCMD_NEEDSRELOAD", BODYCMD_NEEDSRELOAD},
    {"BODYCMD_CANRELOAD", BODYCMD_CANRELOAD},
};
