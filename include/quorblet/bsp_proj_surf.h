// A level polygon inside a box, for the decals laid onto world surfaces.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

struct tProjSurf
{
    const tVect3* vertices; // in the tree's projection store, valid until its next gathering
    int32_t vertexCount;
    tVect3 normal;
    int32_t surface;
};
