// tEntityStateDescriptor: the part of an entity that a game save holds byte for byte (176 bytes,
// little-endian, the offsets below fixed by the save format), and tEntityLeafLinks, the fields
// the level keeps in every entity it links into its leaves.
#pragma once

#include "quorblet/box.h"
#include "quorblet/vector.h"

#include <cstddef>
#include <cstdint>

// The model index that means "no model".
constexpr int16_t ENTITY_NO_MODEL = 2047;

// Render flags (m_nRFlags).
constexpr uint16_t ENTITY_RFLAG_LIT = 0x0008;    // receives lights, carries model lights, may cast a shadow
constexpr uint16_t ENTITY_RFLAG_SHADOW = 0x0010; // casts a shadow; included in its parent's shadow and bound

// Attach flags (m_nAttachFlags).
constexpr uint8_t ENTITY_ATTACH_FOLLOW_ANGLE = 0x01;
constexpr uint8_t ENTITY_ATTACH_OFFSET = 0x02;

struct tEntityStateDescriptor
{
    int16_t m_nIdx;
    int16_t m_nUnused0;
    uint16_t m_nRFlags;
    int16_t m_nModelIdx;
    tVect3 m_vLocalPos;
    tVect3 m_vLocalAngle;
    tVect3 m_vAttachOffset;
    uint8_t m_game[116]; // kept for the game, not read by the library
    int16_t m_nParentIdx;
    int8_t m_nParentTag;
    uint8_t m_nUnused1;
    uint8_t m_nAttachFlags;
    uint8_t m_nUnused2; // 1 after clearing
    uint8_t m_nUnused3[3];
    uint8_t m_nLightBits;
    uint8_t m_nUnused4[6];
};

static_assert(sizeof(tEntityStateDescriptor) == 176);
static_assert(offsetof(tEntityStateDescriptor, m_nRFlags) == 4);
static_assert(offsetof(tEntityStateDescriptor, m_nModelIdx) == 6);
static_assert(offsetof(tEntityStateDescriptor, m_vLocalPos) == 8);
static_assert(offsetof(tEntityStateDescriptor, m_vLocalAngle) == 20);
static_assert(offsetof(tEntityStateDescriptor, m_vAttachOffset) == 32);
static_assert(offsetof(tEntityStateDescriptor, m_game) == 44);
static_assert(offsetof(tEntityStateDescriptor, m_nParentIdx) == 160);
static_assert(offsetof(tEntityStateDescriptor, m_nParentTag) == 162);
static_assert(offsetof(tEntityStateDescriptor, m_nAttachFlags) == 164);
static_assert(offsetof(tEntityStateDescriptor, m_nLightBits) == 169);
static_assert(offsetof(tEntityStateDescriptor, m_nUnused4) == 170);

// Kept by the level's entity linking; the entity only starts them off.
struct tEntityLeafLinks
{
    int32_t words[5] = {-1, -1, -1, -1, -1};
    tAABB linkBound{0, 0, 0, 0, 0, 0};
    float lastBound[6] = {0, 0, 0, 0, 0, 0};
    int32_t state[2] = {0, 0};
};
