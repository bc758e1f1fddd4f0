// The blended terrain's extra block (after the samples of chunk 41), written from its layout: a
// layer count, the shader base name, texture slots, per-block byte maps and kept records. Shared by
// the terrain tests and the map builder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mapbuilder
{
struct tBlendExtraDesc
{
    int32_t layerCount = 2;
    std::string shaderBase = "terrain";
    int32_t layerTexture = 0, colourMapTexture = 8, firstCaustics = -1, causticsCount = 0;
    int32_t recordCount = 1;
    // One byte per sample of every block; empty for none.
    std::vector<uint8_t> byteMaps;
    // Overrides of the written counts, to make damaged blocks.
    int32_t writtenLayerCount = -1000, writtenRecordCount = -1000, writtenByteMapSize = -1000;
    bool terminateBase = true;
};

inline std::vector<uint8_t> BlendExtraBlock(const tBlendExtraDesc& d)
{
    std::vector<uint8_t> out;
    const auto put = [&out](int32_t v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    };
    const auto name = [&out](const std::string& s, bool terminate)
    {
        std::vector<uint8_t> field(128, terminate ? 0 : 'n');
        std::memcpy(field.data(), s.data(), std::min<size_t>(s.size(), terminate ? 127 : 128));
        out.insert(out.end(), field.begin(), field.end());
    };
    put(7);
    put(d.writtenLayerCount != -1000 ? d.writtenLayerCount : d.layerCount);
    for (int i = 0; i < d.layerCount; ++i)
    {
        std::vector<uint8_t> record(276, uint8_t(i + 1));
        out.insert(out.end(), record.begin(), record.end());
    }
    name("kept name", true);
    name(d.shaderBase, d.terminateBase);
    for (int32_t v : {d.layerTexture, d.colourMapTexture, d.firstCaustics, d.causticsCount, 11, 12})
        put(v);
    put(d.writtenRecordCount != -1000 ? d.writtenRecordCount : d.recordCount);
    put(13);
    name("second kept name", true);
    for (int32_t v : {0, 14, 15})
        put(v);
    put(d.writtenByteMapSize != -1000 ? d.writtenByteMapSize : int32_t(d.byteMaps.size()));
    out.insert(out.end(), d.byteMaps.begin(), d.byteMaps.end());
    for (int i = 0; i < d.recordCount; ++i)
    {
        std::vector<uint8_t> record(132, uint8_t(0x40 + i));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// The extra block of a level's blended terrain: two layers whose weights are the block shaders'
// masks, the colour map and the caustics in the script textures after the layers' eight pairs.
inline tBlendExtraDesc BlendLayersInBlocks(const std::string& shaderBase)
{
    tBlendExtraDesc d;
    d.shaderBase = shaderBase;
    d.layerTexture = 21;
    d.colourMapTexture = 16;
    d.recordCount = 0;
    return d;
}
} // namespace mapbuilder
