// The terrain's triangles as drawn, as a receiver of the level's projected shadows.
#pragma once

#include "quorblet/bsp_shadows.h"

#include <memory>

class cTerrain;

// Reads the terrain's node cache on each query; the terrain must outlive it.
std::unique_ptr<cShadowReceiver> MakeTerrainShadowReceiver(const cTerrain& terrain);
