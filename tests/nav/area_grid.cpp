/*
 * Turns character plans into the bytes an area path finder loads, and a loaded finder back into
 * bytes. Bytes cuts each layer into square areas, packs their cells into blocks, then adds links
 * and jumps, whose indices must follow the same order as the areas and cells: x, then z, then
 * layer. The first layer sets the grid's size, so no later one may be smaller.
 */
#include "area_grid.h"

#include "quorblet/file.h"
#include "support/test_support.h"

#include <cstring>

namespace test
{
namespace
{
// Digits step by 25, so '4' gives 100 and '9' gives 225, below '^'. Any character not listed
// counts as floor at 0.
uint8_t CellByte(char c)
{
    if (c == '#') return 255;
    if (c == '^') return 254;
    if (c >= '1' && c <= '9') return static_cast<uint8_t>((c - '0') * 25);
    return 0;
}

int Offset(const tAreaGrid& grid, int x, int z)
{
    return (z % grid.areaSize) * grid.areaSize + x % grid.areaSize;
}
// Gives the position at which Bytes appends the area. With 8 by 4 cells and area size 4, cell (3,
// 3) of layer 1 is in area 0 + 0 + 1 * 2 * 1 = 2. The cell must lie in a whole area.
int AreaOf(const tAreaGrid& grid, int x, int z, int layer)
{
    const int areasX = grid.XCells() / grid.areaSize, areasZ = grid.ZCells() / grid.areaSize;
    return x / grid.areaSize + z / grid.areaSize * areasX + layer * areasX * areasZ;
}
} // namespace

std::vector<uint8_t> tAreaGrid::Bytes() const
{
    // Integer division drops the cells past the last whole area: 23 cells at area size 5 make 4
    // areas, and the last 3 cells are in no block.
    const int xCells = XCells(), zCells = ZCells(), areasX = xCells / areaSize, areasZ = zCells / areaSize;
    const int nLayers = static_cast<int>(layers.size());
    std::vector<tPathArea> areas;
    std::vector<uint8_t> blocks;
    for (int layer = 0; layer < nLayers; ++layer)
        for (int az = 0; az < areasZ; ++az)
            for (int ax = 0; ax < areasX; ++ax)
            {
                std::vector<uint8_t> block;
                bool any = false, plain = true;
                for (int z = az * areaSize; z < (az + 1) * areaSize; ++z)
                    for (int x = ax * areaSize; x < (ax + 1) * areaSize; ++x)
                    {
                        const char c = layers[layer].rows[z][x];
                        block.push_back(CellByte(c));
                        any |= c != '#';
                        plain &= c == '.';
                    }
                tPathArea area{0, 0, AREA_FILL_EMPTY, layers[layer].low, layers[layer].high, 0, 0};
                if (any && plain && openAreas)
                    area.fill = AREA_FILL_OPEN;
                else if (any)
                {
                    area.fill = 0;
                    // The index counts blocks, not bytes: with 32 bytes stored and 16 to a block,
                    // this one is number 2.
                    area.block = static_cast<uint16_t>(blocks.size() / block.size());
                    blocks.insert(blocks.end(), block.begin(), block.end());
                }
                areas.push_back(area);
            }
    // Links sorted into per-area runs by cell offset.
    std::vector<std::vector<tAreaLink>> runs(areas.size());
    for (const tGridLink& l : links)
        runs[AreaOf(*this, l.x, l.z, l.layer)].push_back(
            {static_cast<uint16_t>(Offset(*this, l.x, l.z)), l.directions, static_cast<uint8_t>(l.target)});
    std::vector<tAreaLink> allLinks;
    for (size_t a = 0; a < runs.size(); ++a)
    {
        std::stable_sort(runs[a].begin(), runs[a].end(),
                         [](const tAreaLink& p, const tAreaLink& q) { return p.cell < q.cell; });
        areas[a].firstLink = static_cast<int32_t>(allLinks.size());
        areas[a].linkCount = static_cast<uint16_t>(runs[a].size());
        allLinks.insert(allLinks.end(), runs[a].begin(), runs[a].end());
    }
    // Jump ends index the whole grid, not one area: (3, 3) on layer 1 of 8 by 4 cells is 3 + 24 +
    // 32 = 59.
    std::vector<tJumpLink> allJumps;
    for (const tGridJump& j : jumps)
        allJumps.push_back({j.x + j.z * xCells + j.layer * xCells * zCells,
                            j.tx + j.tz * xCells + j.tlayer * xCells * zCells, j.kind});
    std::stable_sort(allJumps.begin(), allJumps.end(),
                     [](const tJumpLink& p, const tJumpLink& q) { return p.from < q.from; });

    tAreaPathData data;
    const float markerHeight = 1.0f;
    std::memcpy(&data.attrib.value[0], &margin, sizeof(float));
    data.attrib.value[1] = 7;
    std::memcpy(&data.attrib.value[2], &markerHeight, sizeof(float));
    data.attrib.value[3] = 9;
    data.min = min;
    data.max = {min.x + xCells * cellSize, min.y + height, min.z + zCells * cellSize};
    data.cellSize = cellSize;
    data.areaSize = areaSize;
    data.layers = nLayers;
    data.xCells = xCells;
    data.zCells = zCells;
    data.areas = std::move(areas);
    data.links = std::move(allLinks);
    data.bytes = {1, 2, 3};
    data.jumpLinks = std::move(allJumps);
    data.cellBlocks = std::move(blocks);
    return WriteAreaPathData(data);
}

std::vector<uint8_t> SaveGrid(cAreaPathFinder& finder)
{
    TempDir dir;
    const std::string path = dir.File("grid.bin");
    FILE* stream = fopen(path.c_str(), "wb");
    finder.Save(stream);
    // Closing flushes the buffered bytes; read any earlier, the file could come up short.
    fclose(stream);
    const std::string text = ReadWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Adds no half cell: x and z are whole cell steps from the grid's corner. The height is the
// layer's base whatever the cell holds, so low 100 with grid height 40 gives 100 * 40 / 255, about
// 15.7.
tVect3 CellCentre(const tAreaGrid& grid, int x, int z, int layer)
{
    const float base = grid.layers[layer].low * (grid.height / grid.cellSize) / 255.0f * grid.cellSize;
    return {grid.min.x + x * grid.cellSize, grid.min.y + base, grid.min.z + z * grid.cellSize};
}
} // namespace test
