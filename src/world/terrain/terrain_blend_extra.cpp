// The blended kind's extra block after the samples of chunk 41: its layer count, texture slots,
// shader base name, byte maps and records, every count checked against the block before anything
// is taken; the rest is kept byte for byte and written back.
#include "quorblet/debug_system.h"
#include "quorblet/terrain_kinds.h"

#include <cstdio>
#include <cstring>

namespace
{
// Loads, keeps and hands back the blended terrain's extra data. LoadExtra checks the counts and
// sizes, copies the whole block into m_extra and puts the decoded fields into m_extraValues; the
// getters and SaveExtra work from these two. All checks come before the first change, so a refused
// block returns 0 and leaves the earlier data as it was.
constexpr int kMaxLayers = 8;
constexpr size_t kLayerRecord = 276;
constexpr size_t kRecord = 132;
constexpr size_t kNameBytes = 128;
constexpr size_t kFixedBytes = 440; // everything but the layer records, byte maps and records
constexpr int kLayerMaskOffset = 40;

int32_t ExtraInt(const uint8_t* p)
{
    int32_t v;
    // Copied rather than cast, since the fields may lie at addresses not aligned for an int.
    std::memcpy(&v, p, 4);
    return v;
}
void SetExtraInt(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}

int RefuseExtra(const char* what)
{
    cDebugSystem::SendToLog(0, "ERROR: damaged blended terrain block: %s\n", what);
    return 0;
}

// The block's shader name, or an empty string when it would not fit in 128 bytes.
std::string FormName(const std::string& base, int z, int x)
{
    char name[kNameBytes];
    // Row comes before column: base "ter" with z 3 and x 12 gives "ter_03_12". snprintf returns
    // the length it needed, so a result of 128 or more means the name was cut.
    const int length = std::snprintf(name, sizeof name, "%s_%.2d_%.2d", base.c_str(), z, x);
    return length > 0 && size_t(length) < sizeof name ? std::string(name, size_t(length)) : std::string();
}
} // namespace

int cBlendTerrain::LoadExtra(const uint8_t* data, size_t size, std::vector<tTerBlock>& blocks, int blockSize)
{
    if (size < 8) return RefuseExtra("too short");
    tBlendTerrainExtra v;
    v.layerCount = ExtraInt(data + 4);
    // Checked before the multiplication, where a negative count would turn into a huge size. Two
    // layers take 552 bytes, so the block then needs at least 992.
    if (v.layerCount < 0 || v.layerCount > kMaxLayers) return RefuseExtra("layer count");
    const size_t layers = kLayerRecord * size_t(v.layerCount);
    if (size < kFixedBytes + layers) return RefuseExtra("too short");
    const uint8_t* tail = data + 8 + layers; // the fields after the layer records
    const char* base = reinterpret_cast<const char*>(tail + kNameBytes);
    // The name is read as a C string below, so its end must lie within its own 128 bytes.
    if (!std::memchr(base, 0, kNameBytes)) return RefuseExtra("shader name without a terminator");
    v.shaderBase = base;
    v.layerTexture = ExtraInt(tail + 256);
    v.colourMapTexture = ExtraInt(tail + 260);
    v.firstCaustics = ExtraInt(tail + 264);
    v.causticsCount = ExtraInt(tail + 268);
    const int32_t records = ExtraInt(tail + 280);
    v.byteMapSize = ExtraInt(tail + 428);
    v.byteMapOffset = kFixedBytes + layers;
    // One byte per sample of each block, counted in 64 bits: four blocks of size 33 need 4356
    // bytes. A size of zero is accepted and means there are no byte maps.
    const uint64_t mapsNeeded = uint64_t(blocks.size()) * uint64_t(blockSize) * uint64_t(blockSize);
    if (v.byteMapSize < 0 || (v.byteMapSize != 0 && uint64_t(v.byteMapSize) < mapsNeeded))
        return RefuseExtra("byte-map size");
    if (records < 0 ||
        uint64_t(v.byteMapOffset) + uint64_t(v.byteMapSize) + uint64_t(records) * kRecord > uint64_t(size))
        return RefuseExtra("record count");
    // Checking each block's name now means BlockShaderName won't meet one that is too long later.
    for (const tTerBlock& block : blocks)
        if (FormName(v.shaderBase, block.z, block.x).empty()) return RefuseExtra("shader name too long");

    cDebugSystem::SendToLog(0, "caustic flags %d\n", ExtraInt(tail + 416));
    m_extra.assign(data, data + size);
    for (int32_t i = 0; i < v.layerCount; ++i)
        SetExtraInt(m_extra.data() + 8 + kLayerRecord * size_t(i) + 260, -1);
    const size_t recordsAt = v.byteMapOffset + size_t(v.byteMapSize);
    for (int32_t i = 0; i < records; ++i)
        SetExtraInt(m_extra.data() + recordsAt + kRecord * size_t(i) + 128, -1);
    for (tTerBlock& block : blocks)
    {
        // Eight layers fill at most the first 28 bytes, so these slots end where the three below
        // begin; the layer mask at offset 40 keeps its loaded value.
        for (int k = 0; k + 1 < v.layerCount; ++k)
            SetExtraInt(block.kindData + 4 * k, -1);
        for (int offset : {28, 32, 36})
            SetExtraInt(block.kindData + offset, -1);
    }
    m_extraValues = v;
    return 1;
}

void cBlendTerrain::SaveExtra(std::vector<uint8_t>& out) const
{
    out.insert(out.end(), m_extra.begin(), m_extra.end());
}

int cBlendTerrain::GetLayerMask(int block) const
{
    return ExtraInt(m_blocks[size_t(block)].kindData + kLayerMaskOffset);
}

const uint8_t* cBlendTerrain::GetByteMap(int block) const
{
    if (m_extraValues.byteMapSize == 0) return nullptr;
    // Maps lie one after another in block order. The pointer leads into m_extra, so it is good
    // only until the next load.
    return m_extra.data() + m_extraValues.byteMapOffset +
           size_t(block) * size_t(m_blockSize) * size_t(m_blockSize);
}

std::string cBlendTerrain::BlockShaderName(int block) const
{
    return FormName(m_extraValues.shaderBase, m_blocks[size_t(block)].z, m_blocks[size_t(block)].x);
}
