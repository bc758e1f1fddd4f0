// The Direct3D back end of the blended kind's batches.
#pragma once

#include "quorblet/terrain_kinds.h"

cBlendTerrainBackEnd& DirectXBlendTerrainBackEnd();
