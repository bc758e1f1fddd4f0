// Area path data made from ASCII floor plans, one plan a layer: '#' blocked, '.' at the area's
// base, '1' to '9' raised by that many 25ths of the area's span, '^' at its top.
#pragma once

#include "quorblet/area_path_finder.h"
#include "quorblet/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
struct tGridLayer
{
    std::vector<std::string> rows; // rows[z][x]
    uint16_t low = 0, high = 255;
};

struct tGridLink
{
    int x, z, layer;
    uint8_t directions;
    int target;
};

struct tGridJump
{
    int x, z, layer;
    int tx, tz, tlayer;
    int kind = 1;
};

struct tAreaGrid
{
    float cellSize = 1.0f;
    int areaSize = 4;
    tVect3 min{0.0f, 0.0f, 0.0f};
    float height = 10.0f;
    float margin = 0.0f;
    std::vector<tGridLayer> layers;
    std::vector<tGridLink> links;
    std::vector<tGridJump> jumps;
    bool openAreas = false; // areas of '.' only are written open, without a cell block

    int XCells() const { return layers.empty() ? 0 : static_cast<int>(layers[0].rows[0].size()); }
    int ZCells() const { return layers.empty() ? 0 : static_cast<int>(layers[0].rows.size()); }
    std::vector<uint8_t> Bytes() const;
};

// Hands bytes to anything with Load(cFile*) (a finder of either kind, a grid graph) through a
// memory file; the Load result.
template <class tLoader> int LoadGrid(tLoader& loader, std::vector<uint8_t> bytes)
{
    cMemFile* file = cMemFile::Create(0);
    bytes.push_back(0); // a memory file holds at least one byte
    file->Open(bytes.data(), static_cast<int64_t>(bytes.size()) - 1);
    const int result = loader.Load(file);
    file->Destroy();
    return result;
}
// The bytes Save writes.
std::vector<uint8_t> SaveGrid(cAreaPathFinder& finder);

// The centre of a cell in world units.
tVect3 CellCentre(const tAreaGrid& grid, int x, int z, int layer = 0);
} // namespace test
