// Visibility levels: the level's row for the camera's leaf (one bit per node of one depth of every
// block) kept as a pyramid up to one bit per block, so that the block update rejects whole blocks
// and subtrees at once; and the reflection bits that tell the water passes which nodes to draw.
#include "quorblet/debug_system.h"
#include "quorblet/terrain.h"
#include "world/terrain/terrain_node_bits.h"

#include <algorithm>
#include <cstring>

namespace
{
bool Bit(const uint8_t* bytes, size_t bit)
{
    return bytes[bit >> 3] & (1 << (bit & 7));
}
void SetBit(uint8_t* bytes, size_t bit)
{
    bytes[bit >> 3] |= uint8_t(1 << (bit & 7));
}

// Expands a packed row (0x00 or 0xFF then a run length minus one; other bytes as they are) into
// exactly rowBytes bytes; false when it would expand to more or fewer.
bool UnpackRow(uint8_t* out, size_t rowBytes, const uint8_t* packed, size_t size)
{
    size_t written = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t value = packed[i];
        size_t run = 1;
        if (value == 0x00 || value == 0xFF)
        {
            if (++i == size) return false;
            run = size_t(packed[i]) + 1;
        }
        if (run > rowBytes - written) return false;
        std::memset(out + written, value, run);
        written += run;
    }
    return written == rowBytes;
}
} // namespace

void cTerrain::SetPvsLevel(int visLevel)
{
    m_pvsBuffer.clear();
    m_pvsMip = -1;
    if (visLevel < 0 || visLevel > m_levels)
    {
        cDebugSystem::SendToLog(0, "ERROR: terrain visibility level %d outside 0..%d, visibility off\n",
                                visLevel, m_levels);
        return;
    }
    m_pvsMip = m_levels - visLevel;
    m_pvsMipOffset[0] = 0;
    for (int i = 1; i <= m_pvsMip + 1; ++i)
        m_pvsMipOffset[size_t(i)] = m_pvsMipOffset[size_t(i - 1)] +
                                    int32_t(((size_t(1) << (2 * (i - 1))) * size_t(m_numBlocks) + 7) / 8);
    m_pvsBuffer.assign(2 * size_t(m_pvsMipOffset[size_t(m_pvsMip + 1)]), 0xFF);
    m_visChanged = 1;
}

void cTerrain::SetPvs(const uint8_t* row)
{
    if (row == m_lastPvs) return;
    m_lastPvs = row;
    SetPvsRow(0, row, nullptr, 0);
}

void cTerrain::SetRefPvs(const uint8_t* row)
{
    if (row == m_lastRefPvs) return;
    m_lastRefPvs = row;
    SetPvsRow(1, row, nullptr, 0);
}

void cTerrain::SetPvsPk(const uint8_t* packed, int size)
{
    if (packed == m_lastPvsPk) return;
    m_lastPvsPk = packed;
    SetPvsRow(0, nullptr, packed, size);
}

void cTerrain::SetRefPvsPk(const uint8_t* packed, int size)
{
    if (packed == m_lastRefPvsPk) return;
    m_lastRefPvsPk = packed;
    SetPvsRow(1, nullptr, packed, size);
}

// Fills one set (0 normal, 1 reflected) from an unpacked row, a packed one, or neither (all
// visible). A packed row that does not expand to exactly the finest level is refused as all
// visible, so nothing is written past the level.
void cTerrain::SetPvsRow(int set, const uint8_t* row, const uint8_t* packed, int size)
{
    if (set == 0) m_visChanged = 1;
    if (m_pvsMip < 0) return;
    const size_t total = size_t(m_pvsMipOffset[size_t(m_pvsMip + 1)]);
    uint8_t* base = m_pvsBuffer.data() + size_t(set) * total;
    uint8_t* finest = base + m_pvsMipOffset[size_t(m_pvsMip)];
    const size_t finestBytes = total - size_t(m_pvsMipOffset[size_t(m_pvsMip)]);
    if (row)
        std::memcpy(finest, row, finestBytes);
    else if (packed && size > 0)
    {
        if (!UnpackRow(finest, finestBytes, packed, size_t(size)))
        {
            cDebugSystem::SendToLog(0, "ERROR: damaged terrain visibility row\n");
            std::fill(base, base + total, uint8_t{0xFF});
            return;
        }
    }
    else
    {
        std::fill(base, base + total, uint8_t{0xFF});
        return;
    }
    GeneratePvsMips(base);
}

void cTerrain::GeneratePvsMips(uint8_t* set)
{
    std::fill(set, set + m_pvsMipOffset[size_t(m_pvsMip)], uint8_t{0});
    for (int b = 0; b < m_numBlocks; ++b)
        for (int i = m_pvsMip - 1; i >= 0; --i)
        {
            const uint8_t* fine = set + m_pvsMipOffset[size_t(i + 1)];
            uint8_t* coarse = set + m_pvsMipOffset[size_t(i)];
            const size_t fineBase = size_t(b) << (2 * (i + 1)), coarseBase = size_t(b) << (2 * i);
            for (int z = 0; z < (1 << i); ++z)
                for (int x = 0; x < (1 << i); ++x)
                {
                    const size_t f = fineBase + size_t(2 * x) + (size_t(2 * z) << (i + 1));
                    const size_t next = size_t(1) << (i + 1);
                    if (Bit(fine, f) || Bit(fine, f + 1) || Bit(fine, f + next) || Bit(fine, f + next + 1))
                        SetBit(coarse, coarseBase + size_t(x) + (size_t(z) << i));
                }
        }
}

bool cTerrain::IsNodeVisible(int block, int depth, int x, int z, bool reflected) const
{
    if (depth > m_pvsMip) return true;
    const size_t total = size_t(m_pvsMipOffset[size_t(m_pvsMip + 1)]);
    const uint8_t* level = m_pvsBuffer.data() + (reflected ? total : 0) + m_pvsMipOffset[size_t(depth)];
    return Bit(level, (size_t(block) << (2 * depth)) + size_t(x) + (size_t(z) << depth));
}

void cTerrain::SetReflectionHeight(float worldHeight)
{
    m_reflectionHeight = (worldHeight - m_pos.y) * m_invUnitSize.y;
    if (m_blockMaps.empty()) return;
    const int finest = m_levels - 1;
    for (int b = 0; b < m_numBlocks; ++b)
    {
        for (int z = 0; z < (1 << finest); ++z)
            for (int x = 0; x < (1 << finest); ++x)
            {
                int lo = 0, hi = 0;
                FinestNodeRange(b, x, z, lo, hi);
                tTerNode& node = Node(b, finest, x, z);
                node.flags &= uint16_t(~(TER_NODE_BELOW_WATER | TER_NODE_ABOVE_WATER));
                if (m_reflectionHeight > float(lo)) node.flags |= TER_NODE_BELOW_WATER;
                if (m_reflectionHeight < float(hi)) node.flags |= TER_NODE_ABOVE_WATER;
            }
        for (int depth = finest - 1; depth >= 0; --depth)
            for (int z = 0; z < (1 << depth); ++z)
                for (int x = 0; x < (1 << depth); ++x)
                {
                    uint16_t sides = 0;
                    for (int i = 0; i < 4; ++i)
                        sides |= Node(b, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1)).flags &
                                 (TER_NODE_BELOW_WATER | TER_NODE_ABOVE_WATER);
                    tTerNode& node = Node(b, depth, x, z);
                    node.flags =
                        uint16_t((node.flags & ~(TER_NODE_BELOW_WATER | TER_NODE_ABOVE_WATER)) | sides);
                }
    }
}

void cTerrain::SetReflection(int frozen, int passKind)
{
    m_frozen = frozen;
    m_passKind = passKind;
}

uint16_t cTerrain::PassMask() const
{
    if (m_passKind == 1) return TER_NODE_BELOW_WATER;
    if (m_passKind == 2) return TER_NODE_ABOVE_WATER;
    return uint16_t(~(TER_NODE_BELOW_WATER | TER_NODE_ABOVE_WATER));
}
