// Hand-made chunks of the kinds the map builder does not make (static models, a bezier patch,
// lightmaps, sounds, fog groups, billboards, projectives, sky), appended to a builder-made map.
#pragma once

#include "quorblet/bsp_records.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace test
{
// The values the hand-made chunks hold; the damage table changes one at a time.
struct tExtras
{
    int32_t lightPage = 0;
    int32_t envNameLength = 5;
    uint16_t fogIndexCount = 2;
    int32_t billboardDef = 1;
    int16_t modelProjective = 0;
    uint8_t modelDef = 1;
    uint8_t modelBillboard = 0;
    int32_t bezierFirstSurf = 0;
    int32_t bezierRowSurf = 2;
    int32_t surfPlacement = 0; // written over surface 0's lightmap placement
};

class cBody
{
public:
    std::string bytes;
    template <class T> cBody& Put(const T& value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
        return *this;
    }
    cBody& Zeros(size_t n)
    {
        bytes.append(n, '\0');
        return *this;
    }
    std::string Chunk(int id) const
    {
        cBody chunk;
        chunk.Put(int32_t{id}).Put(static_cast<int32_t>(bytes.size()));
        return chunk.bytes + bytes;
    }
};

inline std::string Models(const tExtras& e)
{
    cBody body;
    body.Put(int32_t{2});
    for (int d = 0; d < 2; ++d)
    {
        tBspModelDef def{};
        std::snprintf(def.name, sizeof(def.name), "models/tree%d", d);
        def.treeType = d ? 3 : -1;
        body.Put(def);
    }
    body.Put(int32_t{2}).Put(int32_t{0});
    tBspModel bush{};
    bush.def = 0;
    bush.bush = -1;
    bush.flags = 0x2 | 0x10000;
    bush.billboard = e.modelBillboard;
    tBspModel tree{};
    tree.def = e.modelDef;
    tree.bush = -1;
    tree.flags = 0x4;
    body.Put(bush).Put(tree);
    tBspModelXform xform{};
    xform.pos = {2, 0, 2};
    return body.Put(xform).Put(xform).Chunk(CHUNK_MODELS);
}

inline std::string Bezier(const tExtras& e)
{
    cBody body;
    tBezierPath patch{};
    patch.numSurfs = 1;
    patch.pointsPerRow = 3;
    patch.firstSurf = e.bezierFirstSurf;
    patch.firstCapSurf = -1;
    patch.secondCapSurf = -1;
    patch.numRows = 1;
    body.Put(int32_t{1}).Put(patch);
    body.Put(e.bezierRowSurf).Put(int32_t{0});
    return body.Zeros(3 * 1 * 2 * 12 + 3 * 2 * 12).Chunk(CHUNK_BEZIER);
}

inline std::string Extras(const tExtras& e)
{
    std::string chunks = Models(e) + Bezier(e);
    cBody light;
    light.Put(int32_t{1}).Put(int32_t{1}).Put(int32_t{2}).Put(int32_t{2}).Put(int32_t{0}).Put(int32_t{0});
    light.Put(e.lightPage).Zeros(60).Zeros(2 * 2 * 4).Put(int32_t{3}).Zeros(3);
    chunks += light.Chunk(CHUNK_LIGHT);
    cBody env;
    env.Put(int32_t{1}).Put(int32_t{7}).Put(e.envNameLength);
    chunks += env.Zeros(5).Put(tVect3{1, 2, 3}).Chunk(CHUNK_ENV);
    cBody fog;
    fog.Put(int32_t{1}).Zeros(6).Put(e.fogIndexCount).Zeros(8);
    chunks += fog.Put(uint16_t{0}).Put(uint16_t{1}).Chunk(CHUNK_FOG_GROUPS);
    cBody billboards;
    billboards.Put(int32_t{1}).Put(uint32_t{0}).Put(e.billboardDef).Zeros(44);
    chunks += billboards.Zeros(40).Chunk(CHUNK_BILLBOARDS);
    chunks += cBody().Zeros(196).Chunk(CHUNK_PROJECTIVE);
    cBody projectives;
    projectives.Put(int32_t{1}).Zeros(196).Zeros(24);
    projectives.Zeros(18).Put(e.modelProjective).Zeros(18).Put(int16_t{-1});
    chunks += projectives.Chunk(CHUNK_MODELPROJECTIVES);
    chunks += cBody().Zeros(404).Chunk(CHUNK_SKY);
    return chunks;
}

// Offset of the body of the first chunk with this id; 0 when there is none.
inline size_t ChunkBody(const std::string& bytes, int id)
{
    for (size_t pos = 0; pos + 8 <= bytes.size();)
    {
        int32_t header[2];
        std::memcpy(header, bytes.data() + pos, 8);
        if (header[0] == id) return pos + 8;
        pos += 8 + static_cast<size_t>(header[1]);
    }
    return 0;
}

// The builder's map with surface 0 pointed at a lightmap placement and the hand-made chunks after it.
inline std::string WithExtraChunks(std::string bytes, const tExtras& e)
{
    const size_t surfs = ChunkBody(bytes, CHUNK_SURFS);
    int32_t numSurfs;
    std::memcpy(&numSurfs, bytes.data() + surfs, 4);
    // Surface infos follow every surface's 4 vertices and 6 indices.
    const size_t info = surfs + 4 + size_t(numSurfs) * (64 + 4 * 40 + 12);
    std::memcpy(bytes.data() + info + 8, &e.surfPlacement, 4);
    return bytes + Extras(e);
}
} // namespace test
