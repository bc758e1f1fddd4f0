// Records of the level that the set-up after load turns into render state: lightmap pages and
// placements, billboard kinds, projective textures, the static-model shader table and the blocks
// of the per-pass draw record. Packed records keep the map file's layout.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

#pragma pack(push, 1)

// Where a surface's lightmap lies on a page, and how world points map onto it.
struct tBspLightmapRect
{
    int32_t page;
    float u, v; // offset of the placement on its page
    tVect3 origin;
    tVect3 sAxis;
    tVect3 tAxis;
    uint8_t unknown[16];
};

struct tBspBillboard
{
    uint32_t texture;
    int32_t def; // the static model definition whose skin gives the billboard info
    int16_t numInstances;
    uint8_t halfWidth; // in 1/255
    uint8_t height;    // in 1/255
    float uOffset, vOffset;
    float uScale, vScale;
    float row0Factor, row2Factor, row1Factor;
    float centreHeight;
    uint8_t unknown[8];
};

struct tBspProjective
{
    char texture[128];
    int32_t customTexture; // -1 until registered
    m4x4 matrix;
};

// Per static model: how the projective maps onto it.
struct tBspModelProjective
{
    float uOffset, vOffset;
    float uScale, vScale;
    uint16_t axisSwap;  // 0: axis A then B; 1: B then A
    int16_t projective; // -1 none
};

#pragma pack(pop)

static_assert(sizeof(tBspLightmapRect) == 64);
static_assert(sizeof(tBspBillboard) == 52);
static_assert(sizeof(tBspProjective) == 196);
static_assert(sizeof(tBspModelProjective) == 20);

struct tBspLightmaps
{
    int32_t header[6] = {}; // placements, pages, width, height, two more
    std::vector<tBspLightmapRect> rects;
    // Every page's width x height texels, page after page, where the map's chunk holds them (4-byte
    // aligned there); null without placements.
    const uint32_t* texels = nullptr;
    std::vector<int> textures; // per page, -1 until created

    int Width() const { return header[2]; }
    int Height() const { return header[3]; }
    int NumPages() const { return header[1]; }
    const uint32_t* Page(int page) const
    {
        return texels + static_cast<size_t>(page) * static_cast<size_t>(Width()) * Height();
    }
};

struct tBspBillboards
{
    std::vector<tBspBillboard> kinds;
    char header[40] = {}; // begins with the billboard shader's name
};

struct tBspProjectives
{
    bool hasGround = false;
    tBspProjective ground{};
    std::vector<tBspProjective> models;
    tVect3 axes[2] = {{0, 0, 0}, {0, 0, 0}};   // the header's A and B
    std::vector<tBspModelProjective> perModel; // empty, or one per static model
};

// An entry of the static-model shader table: a makeup shader and the projective applied to it.
struct tBspStaticShader
{
    int32_t shader;
    int32_t projective; // -1 none
};

// The heap blocks of the per-pass draw record.
struct tBspFlushBlocks
{
    std::vector<uint32_t> zoneBits;
    std::vector<uint8_t> leafBits;
    std::vector<uint8_t> modelBits;
    std::vector<int32_t> leafPairs; // two per leaf
    // Static models drawn this pass, split [plain L][water W][own list X].
    std::vector<int32_t> models;
    int32_t split[3] = {0, 0, 0}; // L, W, X
    // With more than one model projective: the same split again and per projective three counts.
    std::vector<int32_t> projectiveModels;
    std::vector<int32_t> projectiveCounts;
    // Billboard instances, one range per billboard kind (twice as much with model projectives).
    std::vector<int32_t> billboardInstances;
    std::vector<int32_t> billboardStarts; // per kind: its range's first entry
    std::vector<int32_t> billboardProjective;
    std::vector<uint32_t> surfBits;
};
