// The result record of a ray cast, and the flag words of the level's segment queries.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

class cObjEntity;

// What a ray hit (tRayHitInfo::kind).
enum
{
    RAY_HIT_NOTHING = -1,
    RAY_HIT_WORLD = 1,
    RAY_HIT_BRUSH = 2,
    RAY_HIT_INVISIBLE = 4,
    RAY_HIT_CONTENT = 8,
    RAY_HIT_MODEL = 16,
    RAY_HIT_ENTITY = 64,
    RAY_HIT_TERRAIN = 128,
    RAY_HIT_BEZIER = 256,
    RAY_HIT_INV_BRUSH = 512, // working value only, never returned
};

// Query flags: what the casts, line-of-sight and bound queries test.
enum : uint32_t
{
    RAY_BRUSHES = 0x1,
    RAY_PHYS_SHAPES = 0x8,     // also entity meshes, every invisible brush of a leaf
    RAY_MODEL_FILTER_8 = 0x10, // static models flagged 0x8 may be tested
    RAY_BEZIER_COARSE = 0x80,
    RAY_BEZIER = 0x100,
    RAY_TERRAIN = 0x200,
    RAY_CONTENT = 0x400,
    RAY_SURFACE = 0x4000,  // look up the hit world surface
    RAY_MATERIAL = 0x8000, // implies RAY_SURFACE
    RAY_MODEL_BOXES = 0x10000,
    RAY_MODEL_MESHES = 0x20000,
    RAY_ENTITY_BOXES = 0x40000,
    RAY_ENTITY_BOX_AT_START = 0x80000,
    RAY_MODEL_FILTER_100000 = 0x100000,
    RAY_BRUSH_MODEL_ENTITIES = 0x20000000,
    RAY_VISITED_LEAFS = 0x80000000u,
    // Brush and invisible-brush content bits a query must permit.
    RAY_BRUSH_PERMISSIONS = 0x10387e,
    RAY_BEZIER_PERMISSIONS = 0x100016,
};

struct tRayHitInfo
{
    int32_t kind = RAY_HIT_NOTHING;
    tVect3 point{0.0f, 0.0f, 0.0f};
    tVect3 localPoint{0.0f, 0.0f, 0.0f};
    tVect3 normal{0.0f, 0.0f, 0.0f};
    tVect3 localNormal{0.0f, 0.0f, 0.0f};
    int32_t leaf = -1;
    int32_t material = -1;
    cObjEntity* entity = nullptr;
    int32_t surface = -1;
    int32_t brush = -1;
    int32_t bezier = -1;
    int32_t side = -1;
    int32_t model = -1;
    int32_t modelMesh = -1;
    int32_t contentFrom = -1;
    int32_t contentTo = -1;
    int32_t lastLeaf = -1;
    int32_t changeLeaf = -1;
    int32_t octant = 0;   // of the last terrain ray: bit 0 dx < 0, bit 1 dy < 0, bit 2 dz < 0
    int32_t quadrant = 0; // of the last terrain ray: bit 0 dx < 0, bit 1 dz < 0
    tVect3 step{0.0f, 0.0f, 0.0f};
};
