// The terrain's map chunks: the terrain body (ids 40, 41), the direction map (42) and the water
// map (50). Each reader checks every count and index against the body before it uses it and
// changes the terrain only once the whole body was found sound.
#include "quorblet/debug_system.h"
#include "quorblet/terrain.h"
#include "world/terrain/terrain_chunk_reader.h"
#include "world/terrain/terrain_surface.h"

#include <cmath>
#include <string>

namespace
{
// Turns terrain, direction and water chunk bodies into the terrain's state and back again. A
// loader parses into locals through one cursor, each step relying on counts the step before has
// checked, then moves the result into members; a failure is logged and returns 0 with the old
// state kept. Load leaves pointers in every block into the sample and code arrays, and Save writes
// through those pointers. The savers append fields in the order the loaders read them, so the two
// sides must be changed together.
constexpr size_t kBlockRecordSize = 72;
constexpr size_t kKindDataOffset = 28;
// A float holds whole numbers exactly up to 16777216; 16777217 would already be rounded.
constexpr int64_t kMaxGridCells = int64_t(1) << 24; // grid positions stay exact in floats
constexpr int kDirTileRows = 16;
constexpr int kWaterTileSamples = 256;
constexpr uint16_t kDirUniformTile = 0x4000;

// The finite test is needed beside the comparison because infinity is also greater than zero; NaN
// fails both.
bool Positive(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

// Logs the reason and gives the 0 that a loader returns. The reader's own Refuse only records the
// reason, which comes here through in.Error().
int Refuse(const char* chunk, const std::string& reason)
{
    cDebugSystem::SendToLog(0, "ERROR: damaged %s: %s\n", chunk, reason.c_str());
    return 0;
}

// The fields stand in body order, but they are read one by one, so padding in this struct does not
// matter.
struct tTerHeader
{
    int32_t blocksX, blocksZ, blockSize, levels;
    tVect3 pos, unitSize;
    int32_t numBlocks;
};

bool ReadHeader(cTerChunkReader& in, tTerHeader& h)
{
    if (!in.Read(h.blocksX, "grid width") || !in.Read(h.blocksZ, "grid depth") ||
        !in.Read(h.blockSize, "block size") || !in.Read(h.levels, "levels") || !in.Read(h.pos, "origin") ||
        !in.Read(h.unitSize, "unit size") || !in.Read(h.numBlocks, "block count"))
        return false;
    // Levels must be checked first, because the tests after it shift by this value.
    if (h.levels < 1 || h.levels > TER_MAX_LEVELS) return in.Refuse("levels " + std::to_string(h.levels));
    // A block has one sample more than it has cells along a side: 4 levels give 16 cells and 17
    // samples.
    if (h.blockSize != (1 << h.levels) + 1) return in.Refuse("block size " + std::to_string(h.blockSize));
    // The shift is done in 64 bits so that a huge count cannot wrap into the allowed range. With 4
    // levels, 1048576 blocks along a side just pass.
    if (h.blocksX < 1 || h.blocksZ < 1 || (int64_t(h.blocksX) << h.levels) > kMaxGridCells ||
        (int64_t(h.blocksZ) << h.levels) > kMaxGridCells)
        return in.Refuse("grid " + std::to_string(h.blocksX) + " x " + std::to_string(h.blocksZ));
    // The unit sizes must be above zero because Load takes their reciprocals.
    if (!IsFinite(h.pos) || !Positive(h.unitSize.x) || !Positive(h.unitSize.y) || !Positive(h.unitSize.z))
        return in.Refuse("origin or unit size");
    // 0xFFFF marks an empty square, so a block index stays below it.
    if (h.numBlocks < 0 || h.numBlocks >= TER_EMPTY_SQUARE ||
        size_t(h.numBlocks) > in.Left() / kBlockRecordSize)
        return in.Refuse("block count " + std::to_string(h.numBlocks));
    return true;
}

bool ReadBlocks(cTerChunkReader& in, const tTerHeader& h, std::vector<tTerBlock>& blocks)
{
    // The header check has already held the count to the bytes left, so a damaged count cannot ask
    // for a huge array: 150 bytes left allow 2 records.
    blocks.resize(size_t(h.numBlocks));
    for (tTerBlock& block : blocks)
    {
        uint8_t record[kBlockRecordSize];
        if (!in.ReadBytes(record, sizeof(record), "block records")) return false;
        // A record holds x at 0, z at 4, the invisible count at 20 and the kind data from 28. The
        // cache root at 22 and the shader at 24, which Save writes, are not taken over.
        std::memcpy(&block.x, record, 4);
        std::memcpy(&block.z, record + 4, 4);
        std::memcpy(&block.numInvisible, record + 20, 2);
        std::memcpy(block.kindData, record + kKindDataOffset, TER_KIND_DATA_SIZE);
        if (block.x < 0 || block.x >= h.blocksX || block.z < 0 || block.z >= h.blocksZ)
            return in.Refuse("block at " + std::to_string(block.x) + ", " + std::to_string(block.z));
    }
    return true;
}

bool ReadGrid(cTerChunkReader& in, const tTerHeader& h, std::vector<uint16_t>& grid)
{
    // Both sides are widened before multiplying: 2^20 by 2^20 is 2^40, which 32 bits would wrap.
    if (!in.ReadArray(grid, uint64_t(h.blocksX) * uint64_t(h.blocksZ), "block grid")) return false;
    // Later lookups use an entry as an index into the blocks after testing only for the empty
    // mark, so every other entry has to be in range here.
    for (uint16_t entry : grid)
        if (entry != TER_EMPTY_SQUARE && entry >= h.numBlocks)
            return in.Refuse("grid entry " + std::to_string(entry));
    return true;
}

bool ReadCodes(cTerChunkReader& in, const tTerHeader& h, const std::vector<tTerBlock>& blocks,
               std::vector<uint32_t>& codes)
{
    // The codes of all blocks lie back to back in block order, so the length of the array is the
    // sum of the blocks' counts.
    uint64_t total = 0;
    for (const tTerBlock& block : blocks)
        total += block.numInvisible;
    if (!in.ReadArray(codes, total, "invisible codes")) return false;
    for (uint32_t code : codes)
    {
        // At depth d a block has 2^d nodes along a side, so at depth 2 x and z run from 0 to 3.
        // The depth is tested first, which keeps the shifts within range.
        const int depth = TerCodeDepth(code);
        if (depth > h.levels || TerCodeX(code) >= (1 << depth) || TerCodeZ(code) >= (1 << depth))
            return in.Refuse("invisible code " + std::to_string(code));
    }
    return true;
}
} // namespace

int cTerrain::Load(const uint8_t* body, size_t size)
{
    cTerChunkReader in(body, size);
    tTerHeader h{};
    std::vector<tTerBlock> blocks;
    std::vector<uint16_t> grid, heights;
    std::vector<uint32_t> codes;
    // The chain stops at the first failure, and its order is the order of the body; swapping two
    // steps would read the wrong bytes.
    const bool sound =
        ReadHeader(in, h) && ReadBlocks(in, h, blocks) && ReadGrid(in, h, grid) &&
        in.ReadArray(heights, uint64_t(h.numBlocks) * uint64_t(h.blockSize) * uint64_t(h.blockSize),
                     "samples") &&
        ReadCodes(in, h, blocks, codes);
    if (!sound) return Refuse("terrain chunk", in.Error());
    // The kind gets the new blocks as an argument because m_blocks still holds the old ones. This
    // is the last step that can refuse, so it must stay ahead of the assignments below.
    if (!LoadExtra(in.Here(), in.Left(), blocks, h.blockSize)) return Refuse("terrain chunk", "kind data");

    m_pos = h.pos;
    m_unitSize = h.unitSize;
    m_invUnitSize = {1.0f / h.unitSize.x, 1.0f / h.unitSize.y, 1.0f / h.unitSize.z};
    m_blocksX = h.blocksX;
    m_blocksZ = h.blocksZ;
    m_blockSize = h.blockSize;
    m_levels = h.levels;
    m_numBlocks = h.numBlocks;
    m_blocks = std::move(blocks);
    m_blockGrid = std::move(grid);
    m_heights = std::move(heights);
    m_invisibleCodes = std::move(codes);
    // The lowest bit of each sample is dropped, so 4097 becomes 4096, and a later Save writes the
    // changed value.
    for (uint16_t& sample : m_heights)
        sample &= 0xFFFE;
    const size_t blockSamples = size_t(m_blockSize) * size_t(m_blockSize);
    size_t nextCode = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i)
    {
        tTerBlock& block = m_blocks[i];
        // These pointers reach into the member arrays, so they are set after the moves and last
        // only while those arrays are not resized.
        block.heights = m_heights.data() + i * blockSamples;
        block.shader = -1;
        // Counts of 3, 0 and 2 give the offsets 0, none and 3; a block without codes gets a null
        // pointer.
        block.invisible = block.numInvisible ? m_invisibleCodes.data() + nextCode : nullptr;
        nextCode += block.numInvisible;
    }
    const float cells = float(m_blockSize - 1);
    // The box reaches up to the highest possible sample, not the highest present. Three blocks of
    // 16 cells at 2 units each are 96 wide.
    m_bound =
        tAABB(m_pos, {m_pos.x + cells * float(m_blocksX) * m_unitSize.x, m_pos.y + 65535.0f * m_unitSize.y,
                      m_pos.z + cells * float(m_blocksZ) * m_unitSize.z});
    return 1;
}

void cTerrain::Save(std::vector<uint8_t>& out) const
{
    TerPut(out, m_blocksX);
    TerPut(out, m_blocksZ);
    TerPut(out, m_blockSize);
    TerPut(out, m_levels);
    TerPut(out, m_pos);
    TerPut(out, m_unitSize);
    TerPut(out, m_numBlocks);
    for (const tTerBlock& block : m_blocks)
    {
        // Zeroed first, so the bytes that no field covers are written as zeros.
        uint8_t record[kBlockRecordSize] = {};
        std::memcpy(record, &block.x, 4);
        std::memcpy(record + 4, &block.z, 4);
        std::memcpy(record + 20, &block.numInvisible, 2);
        std::memcpy(record + 22, &block.rootCache, 2);
        std::memcpy(record + 24, &block.shader, 4);
        std::memcpy(record + kKindDataOffset, block.kindData, TER_KIND_DATA_SIZE);
        TerPutArray(out, record, sizeof(record));
    }
    TerPutArray(out, m_blockGrid.data(), m_blockGrid.size());
    const size_t blockSamples = size_t(m_blockSize) * size_t(m_blockSize);
    for (const tTerBlock& block : m_blocks)
        TerPutArray(out, block.heights, blockSamples);
    // A block without codes has a null pointer and a count of 0, which appends nothing.
    for (const tTerBlock& block : m_blocks)
        TerPutArray(out, block.invisible, block.numInvisible);
    // The kind's data has to come last, since Load hands LoadExtra whatever is left of the body.
    SaveExtra(out);
}

int cTerrain::LoadDirMap(const uint8_t* body, size_t size)
{
    cTerChunkReader in(body, size);
    tTerDirMap map;
    // These two words are read only to step over them; SaveDirMap writes eight zero bytes in their
    // place.
    uint32_t references[2];
    bool sound = in.Read(map.cellSizeX, "cell size") && in.Read(map.cellSizeZ, "cell size") &&
                 in.Read(map.tilesX, "tiles") && in.Read(map.tilesZ, "tiles") &&
                 in.Read(map.tileCount, "tile count") && in.Read(references, "header");
    // Zero tiles are allowed and give an empty index. The upper limit is 1048576 tiles along a
    // side.
    if (sound && (!Positive(map.cellSizeX) || !Positive(map.cellSizeZ) || map.tilesX < 0 || map.tilesZ < 0 ||
                  map.tileCount < 0 || map.tilesX > kMaxGridCells / 16 || map.tilesZ > kMaxGridCells / 16))
        sound = in.Refuse("header");
    sound = sound && in.ReadArray(map.index, uint64_t(map.tilesX) * uint64_t(map.tilesZ), "tile index") &&
            in.ReadArray(map.tiles, uint64_t(map.tileCount) * kDirTileRows, "tiles");
    // Entries from 0x4000 up name no stored tile and pass. With 3 tiles, entry 2 passes and entry
    // 3 is refused.
    for (size_t i = 0; sound && i < map.index.size(); ++i)
        if (map.index[i] < kDirUniformTile && map.index[i] >= map.tileCount)
            sound = in.Refuse("tile index entry " + std::to_string(map.index[i]));
    if (!sound) return Refuse("direction map", in.Error());
    // The flag is set only together with a complete map; after a refusal an earlier map and its
    // flag remain.
    m_dirMap = std::move(map);
    m_hasDirMap = 1;
    return 1;
}

void cTerrain::SaveDirMap(std::vector<uint8_t>& out) const
{
    TerPut(out, m_dirMap.cellSizeX);
    TerPut(out, m_dirMap.cellSizeZ);
    TerPut(out, m_dirMap.tilesX);
    TerPut(out, m_dirMap.tilesZ);
    TerPut(out, m_dirMap.tileCount);
    TerPut(out, uint64_t{0});
    TerPutArray(out, m_dirMap.index.data(), m_dirMap.index.size());
    TerPutArray(out, m_dirMap.tiles.data(), m_dirMap.tiles.size());
}

int cTerrain::LoadWaterMap(const uint8_t* body, size_t size)
{
    cTerChunkReader in(body, size);
    tTerWaterMap map;
    float values[6];
    int32_t counts[5];
    uint32_t references[2];
    bool sound = in.Read(values, "header") && in.Read(counts, "header") && in.Read(references, "header");
    if (sound)
    {
        // The body puts the height value between the x and z values, and SaveWaterMap lists the
        // same order.
        float* fields[] = {&map.originX,  &map.heightOffset, &map.originZ,
                           &map.spacingX, &map.heightScale,  &map.spacingZ};
        for (int i = 0; i < 6; ++i)
            *fields[i] = values[i];
        int32_t* countFields[] = {&map.tilesX, &map.tilesZ, &map.samplesX, &map.samplesZ, &map.tileCount};
        for (int i = 0; i < 5; ++i)
            *countFields[i] = counts[i];
        const bool finite = std::isfinite(map.originX) && std::isfinite(map.heightOffset) &&
                            std::isfinite(map.originZ) && std::isfinite(map.heightScale);
        // The tile limits are tested before 16 * tiles is formed, so the product stays at or below
        // 2^24. Samples may fill the last tile partly: 20 samples fit in 2 tiles.
        const bool counted = map.tilesX >= 0 && map.tilesZ >= 0 && map.tileCount >= 0 &&
                             map.tilesX <= kMaxGridCells / 16 && map.tilesZ <= kMaxGridCells / 16 &&
                             map.samplesX >= 0 && map.samplesZ >= 0 && map.samplesX <= 16 * map.tilesX &&
                             map.samplesZ <= 16 * map.tilesZ;
        // The spacings must be above zero, while the height scale need only be finite.
        if (!finite || !counted || !Positive(map.spacingX) || !Positive(map.spacingZ))
            sound = in.Refuse("header");
    }
    sound = sound && in.ReadArray(map.index, uint64_t(map.tilesX) * uint64_t(map.tilesZ), "tile index") &&
            in.ReadArray(map.tiles, uint64_t(map.tileCount) * kWaterTileSamples, "tiles");
    for (size_t i = 0; sound && i < map.index.size(); ++i)
        if (map.index[i] > map.tileCount)
            sound = in.Refuse("tile index entry " + std::to_string(map.index[i]));
    if (!sound) return Refuse("water map", in.Error());
    m_waterMap = std::move(map);
    m_hasWaterMap = 1;
    return 1;
}

void cTerrain::SaveWaterMap(std::vector<uint8_t>& out) const
{
    const tTerWaterMap& m = m_waterMap;
    for (float value : {m.originX, m.heightOffset, m.originZ, m.spacingX, m.heightScale, m.spacingZ})
        TerPut(out, value);
    for (int32_t count : {m.tilesX, m.tilesZ, m.samplesX, m.samplesZ, m.tileCount})
        TerPut(out, count);
    TerPut(out, uint64_t{0});
    TerPutArray(out, m.index.data(), m.index.size());
    TerPutArray(out, m.tiles.data(), m.tiles.size());
}
