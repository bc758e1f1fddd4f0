// How a blended-terrain batch shares its passes: which packing keeps the fewest passes for the
// device's stage count. Packing 0 puts the caustics and the colour map into every pass and fogs
// each pass on the device; packing 1 keeps the caustics in the caustic passes but gives the colour
// map and the fog passes of their own; packing 2 gives the caustics a pass of its own too.
#pragma once

constexpr int TERRAIN_IMPOSSIBLE_PASSES = 65535;

struct tTerrainPacking
{
    int packing;     // 0, 1 or 2
    int estimate[3]; // the passes each packing would take
};

// stages: texture stages of a pass; normalLayers, causticLayers: the lengths of the two layer
// lists; fog: the device's fog is on.
tTerrainPacking ChooseTerrainPacking(int stages, int normalLayers, int causticLayers, bool fog);
