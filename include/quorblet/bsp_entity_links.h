// What the level keeps for each entity linked to its leaves. The entity owns one of these and
// hands it to cBspTree::UpdateEntity after every move and to ClearEntity before it goes away.
#pragma once

#include "quorblet/box.h"

#include <cstdint>
#include <vector>

class cBspEntityDraw;
class cModel;
class cObjEntity;

struct tBspEntityLinks
{
    static constexpr uint16_t PROP_RAY_BOX = 0x40;     // ray casts test the entity's box
    static constexpr uint16_t PROP_PHYS_MESH = 0x4000; // queries ask the model's physics collision
    static constexpr uint16_t PROP_EXACT_LINKS = 0x1000;
    static constexpr uint8_t KIND_WATER = 8;
    static constexpr uint16_t FLAG_AI = 0x10;
    static constexpr uint16_t PROP_INVISIBLE = 0x1;
    static constexpr uint16_t PROP_BLENDED = 0x100;
    static constexpr uint16_t PROP_DEPTH_SORTED = 0x200;
    static constexpr uint16_t RFLAG_NO_FRUSTUM = 0x1; // marked untested, drawn by no draw list
    static constexpr uint16_t RFLAG_SHADOW = 0x10;

    tAABB bound{0, 0, 0, 0, 0, 0}; // written by the entity
    tVect3 position{0, 0, 0};      // written by the entity
    uint16_t props = 0;
    uint16_t flags = 0;
    uint16_t rflags = 0;
    uint8_t kind = 0;
    cObjEntity* owner = nullptr;    // reported by ray hits
    cBspEntityDraw* draw = nullptr; // what the level's draw calls; null: never drawn
    cModel* model = nullptr;        // a brush model (type 2) is the water volume of a KIND_WATER entity
    // Kept by the level.
    int32_t selectFrame = 0;
    int32_t drawFrame = 0;
    int32_t firstLeaf = -1;
    int32_t firstCache = -1;
    tAABB cacheBound{0, 0, 0, 0, 0, 0};
    tAABB lastBound{0, 0, 0, 0, 0, 0};
    uint32_t debugColour = 0;
};

// One side's (client or server) link pools: records addressed by index, chains doubly linked by
// index with -1 ending them.
struct tBspLinkPools
{
    struct tLeafLink // in a leaf's chain of entities
    {
        int32_t leaf;
        tBspEntityLinks* entity;
        int32_t prev, next;
    };
    struct tEntityLeaf // in an entity's chain of leaves
    {
        tBspEntityLinks* entity;
        int32_t leaf;
        int32_t prev, next;
    };
    struct tCacheLeaf // in an entity's cache of leaves near its bound
    {
        tBspEntityLinks* entity;
        int32_t value; // leaf index in bits 0..15; bit 16: the exact bound overlapped it
        int32_t prev, next;
    };

    std::vector<tLeafLink> leafLinks;
    std::vector<tEntityLeaf> entityLeafs;
    std::vector<tCacheLeaf> cache;
};
