// tTimeMap: the phase-to-key table.
#include "quorblet/anim_time_map.h"

#include "quorblet/anim_clip.h"
#include "quorblet/byte_block.h"

#include <algorithm>
#include <cstring>

namespace
{
// Maps a clip phase to a key index and a fraction through a table of evenly spaced entries.
// SetSize must come before SetValue, which divides by the last key it stores.
constexpr float SCALE = 65535.0f;
} // namespace

int tTimeMap::SetSize(int n, int s, uint16_t* table)
{
    m_nLastKey = n - 1;
    m_nSize = s;
    m_pTable = table;
    if (table || s <= 0) return 1;
    cByteBlock* block = cModelAnim::GetCanvasBlock();
    m_pTable = block ? static_cast<uint16_t*>(block->Take(static_cast<uint32_t>(s) * 2, 2)) : nullptr;
    if (!m_pTable) return m_nSize = 0, 0;
    std::memset(m_pTable, 0, static_cast<size_t>(s) * 2);
    return 1;
}

// Stores key k plus f as a share of the key range: with last key 4, k = 2 and f = 0 give 131070 /
// 4 = 32767.
void tTimeMap::SetValue(int i, int k, float f)
{
    if (i < 0 || i >= m_nSize) return;
    const uint32_t position = static_cast<uint32_t>(std::max(0.0f, (static_cast<float>(k) + f) * SCALE));
    m_pTable[i] = m_nLastKey > 0 ? static_cast<uint16_t>(position / static_cast<uint32_t>(m_nLastKey)) : 0;
}

void tTimeMap::MapTime(float phase, int& index, float& fraction) const
{
    index = 0;
    fraction = 0.0f;
    if (m_nSize < 2 || m_nLastKey <= 0) return;
    const float held = phase >= 0.0f ? std::min(phase, 1.0f) : 0.0f;
    const uint32_t u = static_cast<uint32_t>(static_cast<float>(m_nSize - 1) * held * SCALE);
    const uint32_t entry = std::min(u >> 16, static_cast<uint32_t>(m_nSize - 2));
    const uint32_t last = static_cast<uint32_t>(m_nLastKey);
    const uint32_t e0 = m_pTable[entry], e1 = m_pTable[entry + 1];
    // Blends the entries in 16.16 fixed point. The 32767 above becomes 4 * 32767 = 131068: index
    // 1, fraction almost 1.
    const uint32_t v = last * e0 + (((last * e1 - last * e0) * (u & 0xFFFF)) >> 16);
    index = static_cast<int>(v >> 16);
    fraction = static_cast<float>(v & 0xFFFF) * (1.0f / SCALE);
}
