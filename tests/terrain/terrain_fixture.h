// Builder-made terrains for the terrain tests, and an exact reference of the surface: every
// triangle of the terrain in world space, tested in double precision.
#pragma once

#include "../../tools/map_builder/terrain_builder.h"

#include "quorblet/terrain.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace test
{
// The terrain of a description, loaded and prepared.
inline std::unique_ptr<cTerrain> MakeTerrain(const mapbuilder::tTerrainDesc& d)
{
    std::unique_ptr<cTerrain> terrain = mapbuilder::BuildTerrain(d);
    if (terrain) terrain->AfterLoad(0);
    return terrain;
}

// A 2 × 2 terrain of L = 4 blocks with the square (1, 1) empty, a hill and one cut-out node of
// depth 2 in block (0, 0) covering cells 4..7 × 8..11.
inline mapbuilder::tTerrainDesc HillWithHole()
{
    mapbuilder::tTerrainDesc d;
    d.blocksX = 2;
    d.blocksZ = 2;
    d.levels = 4;
    d.pos = {-10.0f, -5.0f, 20.0f};
    d.unitSize = {2.0f, 0.001f, 2.0f};
    d.height = mapbuilder::HillHeights(2000.0f, 30000.0f, 14.0f, 12.0f, 9.0f);
    d.emptySquares = {{1, 1}};
    d.invisible = {{0, 0, mapbuilder::TerrainCode(2, 1, 2)}};
    d.water = true;
    d.waterHeight = 3.0f;
    return d;
}

struct tRefTriangle
{
    tVect3 a, b, c;
};

// Every triangle of the surface outside the cut-out cells, in world space.
std::vector<tRefTriangle> AllTriangles(const cTerrain& terrain);

// The nearest entry from above of the segment among the triangles, classed with a band of
// tolerance: sure when the crossing lies 0.001 inside the triangle and the ends 0.001 off its
// plane (in grid units), possible within 0.001 outside.
struct tRefHit
{
    bool sure = false, possible = false;
    double u = 2.0;        // along the segment, of the nearest possible entry
    double sureU = 2.0;    // of the nearest sure entry
    tVect3 point{0, 0, 0}; // of the nearest possible entry
};
tRefHit ReferenceRayHit(const std::vector<tRefTriangle>& triangles, const cTerrain& terrain, const tVect3& s,
                        const tVect3& e, bool twoSided);
} // namespace test
