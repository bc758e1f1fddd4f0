// The two terrain kinds a map holds: the colour-map terrain (chunk 40), whose blocks each name a
// shader, and the blended terrain (chunk 41), whose layers follow the samples in an extra block.
#pragma once

#include "quorblet/terrain.h"

class cColormapTerrain : public cTerrain
{
public:
    eTerrainType GetType() const override { return TERRAIN_COLORMAP; }
    int GetNumSplits() const override { return m_numBlocks; }
    int GetSplitShader(int index) const override;
};

// The extra block is kept as read and written back unchanged until its layers are drawn.
class cBlendTerrain : public cTerrain
{
public:
    eTerrainType GetType() const override { return TERRAIN_BLEND; }
    int LoadExtra(const uint8_t* data, size_t size) override;
    void SaveExtra(std::vector<uint8_t>& out) const override;

private:
    std::vector<uint8_t> m_extra;
};
