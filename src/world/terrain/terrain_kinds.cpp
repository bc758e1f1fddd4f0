// The colour-map and blended kinds as far as the terrain surface needs them.
#include "quorblet/terrain_kinds.h"

int cColormapTerrain::GetSplitShader(int index) const
{
    return index >= 0 && index < m_numBlocks ? m_blocks[size_t(index)].shader : -1;
}

int cBlendTerrain::LoadExtra(const uint8_t* data, size_t size)
{
    m_extra.assign(data, data + size);
    return 1;
}

void cBlendTerrain::SaveExtra(std::vector<uint8_t>& out) const
{
    out.insert(out.end(), m_extra.begin(), m_extra.end());
}
