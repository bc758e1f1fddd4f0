// The terrain object: construction, preparation after loading, scaling, sample editing and the
// blocks' shaders.
#include "quorblet/terrain.h"
#include "quorblet/shader_manager.h"

#include <cmath>

float cTerrain::lodError = 1.0f / 240.0f;
int cTerrain::updateLodError = 1;
const float cTerrain::lodDetailTable[5] = {120.0f, 180.0f, 240.0f, 360.0f, 480.0f};
float cTerrain::detailRadius = 100.0f;
float cTerrain::mipMapKBias = 0.0f;
// Row q is an order of the four quadrants that starts with q itself and ends with the one
// diagonally opposite, 3 - q.
const int cTerrain::quadTab[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 1, 2, 0}};
// Both scale values are set by AfterLoad and shared by all terrains, so the last one loaded
// decides them.
int cTerrain::scaleShift = 0;
float cTerrain::scaleStep = 1.0f;
int cTerrain::useFlush = 1;
int cTerrain::maxRenderTextures = 256;
int cTerrain::useVMap = 1;
int cTerrain::drawCaustics = 1;

cTerrain::cTerrain()
{
    SetUpdateBoundClip(nullptr);
    MakeIndexTable();
}

cTerrain::~cTerrain() = default;

// The steps depend on each other: the level offsets give the node count, the node count sizes
// m_blockMaps, and MakeBlockBounds reads the root nodes, so it comes after MakeBlockMaps.
void cTerrain::AfterLoad(int loadShaders)
{
    scaleShift = 0;
    // Halves the unit until it is at most 13. A unit of 30 goes to 15 and 7.5, giving a shift of 2
    // and a step of 4.
    for (float unit = m_unitSize.x; unit > 13.0f; unit *= 0.5f)
        ++scaleShift;
    scaleStep = std::ldexp(1.0f, scaleShift);
    SetUpdateBoundClip(nullptr);

    // Hole bits for the blocks with invisible nodes, whole bytes a block even for L = 1.
    const size_t holeBytes = ((size_t(1) << (2 * m_levels)) + 7) / 8;
    // Blocks are counted first so that m_holeBits gets its full size at once. They keep raw
    // pointers into it, which a later resize could leave dangling.
    size_t withHoles = 0;
    for (const tTerBlock& block : m_blocks)
        withHoles += block.numInvisible != 0;
    m_holeBits.assign(withHoles * holeBytes, 0);
    size_t next = 0;
    for (tTerBlock& block : m_blocks)
        block.holeBits = block.numInvisible ? m_holeBits.data() + holeBytes * next++ : nullptr;

    // Level k has 4^k nodes, stored one level after another. Three levels start at 0, 1 and 5 and
    // take 21 nodes.
    m_nodesPerBlock = 0;
    for (int k = 0; k < m_levels; ++k)
    {
        m_levelOffset[size_t(k)] = m_nodesPerBlock;
        m_nodesPerBlock += 1 << (2 * k);
    }
    m_blockMaps.assign(size_t(m_numBlocks) * size_t(m_nodesPerBlock), tTerNode{});
    MakeBlockMaps();
    ResetUpdateState();
    m_nodeCacheCount = m_numCachedBlocks = 0;
    if (loadShaders) LoadShaders();
    m_invBlockCells = 1.0f / float(1 << m_levels);
    MakeBlockBounds();
}

void cTerrain::MakeBlockBounds()
{
    m_blockBounds.resize(m_blocks.size());
    const float span = float(1 << m_levels);
    for (size_t i = 0; i < m_blocks.size(); ++i)
    {
        const tTerNode& root = GetNode(int(i), 0, 0, 0);
        tAABB& box = m_blockBounds[i];
        // A block's grid square is shifted by m_levels to count cells: square 3 with 16 cells a
        // side starts at cell 48. Node heights are in coarser steps than samples, and
        // TER_HEIGHT_BYTE converts them.
        box.min = {m_pos.x + float(m_blocks[i].x << m_levels) * m_unitSize.x,
                   float(root.minHeight) * m_unitSize.y * TER_HEIGHT_BYTE + m_pos.y,
                   m_pos.z + float(m_blocks[i].z << m_levels) * m_unitSize.z};
        box.max = {box.min.x + span * m_unitSize.x,
                   float(root.maxHeight) * m_unitSize.y * TER_HEIGHT_BYTE + m_pos.y,
                   box.min.z + span * m_unitSize.z};
    }
}

// Multiplies everything kept in world lengths, position included, so the terrain scales about the
// world origin. The factor must not be 0, since the reciprocals are rebuilt from the new unit
// size. m_invBlockCells depends only on the level count and stays.
void cTerrain::Scale(float f)
{
    m_unitSize *= f;
    m_pos *= f;
    m_bound.min *= f;
    m_bound.max *= f;
    for (tAABB& box : m_blockBounds)
    {
        box.min *= f;
        box.max *= f;
    }
    m_dirMap.cellSizeX *= f;
    m_dirMap.cellSizeZ *= f;
    for (float* value : {&m_waterMap.originX, &m_waterMap.heightOffset, &m_waterMap.originZ,
                         &m_waterMap.spacingX, &m_waterMap.heightScale, &m_waterMap.spacingZ})
        *value *= f;
    m_invUnitSize = {1.0f / m_unitSize.x, 1.0f / m_unitSize.y, 1.0f / m_unitSize.z};
    // These entries take the square of the factor, unlike the lengths above: doubling the terrain
    // makes them four times as large.
    for (float& entry : m_errorTable)
        entry *= f * f;
    updateLodError = 1;
}

// The samples of the block holding vertex (gx, gz), the vertex's local position in it; the far
// edge of the grid belongs to the last square. Null outside the grid or on an empty square.
const uint16_t* cTerrain::BlockAt(int gx, int gz, int& lx, int& lz) const
{
    // The upper limits are inclusive because there is one more vertex than cells along each axis.
    // With 3 block columns of 16 cells, vertex 20 is column 1, local 4, while vertex 48 would fall
    // in column 3 and is moved to column 2, local 16.
    if (gx < 0 || gz < 0 || gx > GetXUnits() || gz > GetZUnits()) return nullptr;
    const int cells = 1 << m_levels;
    int bx = gx >> m_levels, bz = gz >> m_levels;
    lx = gx & (cells - 1);
    lz = gz & (cells - 1);
    if (bx == m_blocksX)
    {
        --bx;
        lx = cells;
    }
    if (bz == m_blocksZ)
    {
        --bz;
        lz = cells;
    }
    const uint16_t index = m_blockGrid[size_t(bx + bz * m_blocksX)];
    return index == TER_EMPTY_SQUARE ? nullptr : m_blocks[index].heights;
}

// Returns the raw sample. As samples are unsigned, -1 can't be mistaken for a height.
int cTerrain::GetLocalHeight(int gx, int gz) const
{
    int lx = 0, lz = 0;
    const uint16_t* samples = BlockAt(gx, gz, lx, lz);
    return samples ? samples[size_t(lz * m_blockSize + lx)] : -1;
}

// Writes every stored copy so that neighbouring blocks keep meeting without a gap. Outside the
// grid nothing happens. m_blockMaps and m_blockBounds are not touched.
void cTerrain::SetLocalHeight(int gx, int gz, unsigned short h)
{
    if (gx < 0 || gz < 0 || gx > GetXUnits() || gz > GetZUnits()) return;
    const int cells = 1 << m_levels;
    const int bx = gx >> m_levels, lx = gx & (cells - 1);
    const int bz = gz >> m_levels, lz = gz & (cells - 1);
    // A border vertex is stored by every block that shares it.
    struct tCandidate
    {
        int square, local;
    };
    tCandidate columns[2], rows[2];
    int numColumns = 0, numRows = 0;
    // With 16 cells a block, vertex 32 is local 16 of column 1 and local 0 of column 2. Both axes
    // together give up to four blocks; at the grid's outer edges only the side that exists is
    // listed.
    if (bx >= 1 && lx == 0) columns[numColumns++] = {bx - 1, cells};
    if (bx < m_blocksX) columns[numColumns++] = {bx, lx};
    if (bz >= 1 && lz == 0) rows[numRows++] = {bz - 1, cells};
    if (bz < m_blocksZ) rows[numRows++] = {bz, lz};
    for (int c = 0; c < numColumns; ++c)
        for (int r = 0; r < numRows; ++r)
        {
            const uint16_t index = m_blockGrid[size_t(columns[c].square + rows[r].square * m_blocksX)];
            if (index != TER_EMPTY_SQUARE)
                m_blocks[index].heights[size_t(rows[r].local * m_blockSize + columns[c].local)] = h;
        }
}

// Counts 2 for each square of the tile grid and 64 for each stored tile, so 10 x 10 squares with
// 20 tiles give 200 + 1280 = 1480.
int cTerrain::GetDirMapSize() const
{
    return m_hasDirMap ? 2 * m_dirMap.tilesX * m_dirMap.tilesZ + 64 * m_dirMap.tileCount : 0;
}

int cTerrain::GetWaterMapSize() const
{
    return m_hasWaterMap ? 2 * m_waterMap.tilesX * m_waterMap.tilesZ + 512 * m_waterMap.tileCount : 0;
}

// The old handles are released first, as each block's handle is overwritten. Without a shader
// manager nothing changes. The default shader is tried only when the named one yields -1.
void cTerrain::LoadBlockShaders(const std::function<std::string(int block)>& name)
{
    if (!shaderManager) return;
    FreeBlockShaders();
    for (int b = 0; b < m_numBlocks; ++b)
    {
        tTerBlock& block = m_blocks[size_t(b)];
        block.shader = shaderManager->LoadShader(name(b).c_str());
        if (block.shader == -1) block.shader = shaderManager->LoadShader("DefaultTerrainShader");
    }
}

// Each block gives back its own handle, even where several blocks use the same shader name.
// Setting -1 makes a second call harmless.
void cTerrain::FreeBlockShaders()
{
    for (tTerBlock& block : m_blocks)
    {
        if (block.shader != -1 && shaderManager) shaderManager->DeleteShader(block.shader);
        block.shader = -1;
    }
}
