// tRenderLight: one device light slot, 26 words in the field order of the Direct3D 8 light
// record. Types are 0 point, 1 spot, 2 directional (the Direct3D device passes type + 1).
#pragma once

#include "quorblet/render_color.h"
#include "quorblet/vector.h"

#include <cstdint>

enum
{
    RENDER_LIGHT_POINT = 0,
    RENDER_LIGHT_SPOT = 1,
    RENDER_LIGHT_DIRECTIONAL = 2,
    RENDER_LIGHT_TYPES = 3,
    RENDER_LIGHT_SLOTS = 4,
};

struct tRenderLight
{
    int32_t type;
    tColor diffuse;
    tColor specular;
    tColor ambient;
    tVect3 position;
    tVect3 direction;
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta; // inner cone angle
    float phi;   // outer cone angle
};
static_assert(sizeof(tRenderLight) == 26 * 4);
