// The terrain as the light engine sees it: the direction map that darkens shaded slopes, and the
// drawn triangles that dynamic light spots are laid on.
#pragma once

#include "quorblet/light_engine.h"

#include <memory>

class cTerrain;

// Reads the terrain on each query; the terrain must outlive it.
std::unique_ptr<cLightTerrain> MakeTerrainLights(const cTerrain& terrain);
