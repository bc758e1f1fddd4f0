// The chunks the tree keeps whole for the classes that take them later are still walked at load:
// every count must fit the body and every index must name a record that exists, so the class
// that takes the body gets one that is sound.
#include "world/bsp/bsp_chunk_reader.h"
#include "world/bsp/bsp_map_io.h"

namespace
{
// Records and indices the kept chunks point into.
struct tKeptCounts
{
    // Both counts stay 0 when the level keeps no such chunk, so a surface or model that still
    // names a placement or billboard fails the range test in CheckKeptChunks.
    int32_t placements = 0;
    int32_t billboards = 0;
};

// Both sides are widened to 64 bits, so a negative index stays negative and is refused instead of
// turning into a large unsigned value.
bool IndexIn(int64_t index, int64_t count)
{
    return index >= 0 && index < count;
}

// Copies the bytes out because a field inside a byte buffer may lie unaligned for T. The caller
// must make sure that offset + sizeof(T) lies inside the record.
template <class T> T At(const uint8_t* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

void CheckLight(cChunkReader& in, tKeptCounts& counts)
{
    int32_t header[6];
    for (int32_t& value : header)
        if (!in.Read(value, "lightmap header")) return;
    const int32_t placements = header[0], lightmaps = header[1], width = header[2], height = header[3];
    // With sides of at most 4096, a lightmap takes at most 4096 * 4096 * 4 = 67108864 bytes, so
    // the product in the Skip below cannot wrap a 64-bit size_t for any int32_t count.
    if (placements < 0 || lightmaps < 0 || width < 0 || height < 0 || width > 4096 || height > 4096)
        return in.Fail("bad lightmap counts");
    // Rects and texels are expected in the body only when there are placements; otherwise the
    // cursor must already stand at the light-engine block.
    if (placements)
    {
        std::vector<uint8_t> rects;
        if (!in.ReadArray(rects, size_t(placements) * 64, "lightmap placements")) return;
        for (int32_t p = 0; p < placements; ++p)
            if (!IndexIn(At<int32_t>(rects.data() + size_t(p) * 64, 0), lightmaps))
                return in.Fail("page of a lightmap placement out of range");
        if (!in.Skip(size_t(lightmaps) * size_t(width) * size_t(height) * 4, "lightmap texels")) return;
    }
    int32_t engineBytes = 0;
    if (in.ReadCount(engineBytes, 1, "light-engine block"))
        in.Skip(size_t(engineBytes), "light-engine block");
    counts.placements = placements;
}

void CheckEnv(cChunkReader& in)
{
    int32_t count = 0;
    // 20 is the smallest record: a 4-byte value, a 4-byte name length, an empty name and the 12
    // bytes after it.
    if (!in.ReadCount(count, 20, "environment sound")) return;
    for (int32_t i = 0; i < count && !in.Failed(); ++i)
    {
        int32_t value = 0, nameLength = 0;
        // The chain stops at the first failed read, and the loop condition then ends the walk.
        in.Read(value, "environment sound") && in.ReadCount(nameLength, 1, "sound name") &&
            in.Skip(size_t(nameLength) + 12, "environment sound");
    }
}

void CheckFogGroups(cChunkReader& in)
{
    std::vector<uint8_t> groups;
    int32_t count = 0;
    if (!in.ReadCount(count, 16, "fog group") || !in.ReadArray(groups, size_t(count) * 16, "fog groups"))
        return;
    // The lists of all groups follow the last record, so their lengths are summed first: groups
    // with 3 and 5 entries give 8 indices, or 16 bytes to skip.
    size_t indices = 0;
    for (int32_t g = 0; g < count; ++g)
        indices += At<uint16_t>(groups.data() + size_t(g) * 16, 6);
    in.Skip(indices * 2, "fog group lists");
}

void CheckBillboards(cChunkReader& in, const tBspLevel& level, tKeptCounts& counts)
{
    std::vector<uint8_t> billboards;
    // The order follows the body: count, records, then 40 more bytes. ReadCount has bounded the
    // count before it sizes the array.
    if (!in.ReadCount(counts.billboards, 52, "billboard") ||
        !in.ReadArray(billboards, size_t(counts.billboards) * 52, "billboards") ||
        !in.Skip(40, "billboard header"))
        return;
    for (int32_t b = 0; b < counts.billboards; ++b)
        if (!IndexIn(At<int32_t>(billboards.data() + size_t(b) * 52, 4), int64_t(level.modelDefs.size())))
            return in.Fail("definition of a billboard out of range");
}

void CheckModelProjectives(cChunkReader& in, const tBspLevel& level)
{
    int32_t count = 0;
    std::vector<uint8_t> records;
    if (!in.ReadCount(count, 196, "projective") || !in.Skip(size_t(count) * 196 + 24, "projectives") ||
        !in.ReadArray(records, size_t(level.numModels) * 20, "model projective records"))
        return;
    for (int32_t m = 0; m < level.numModels; ++m)
    {
        // One 20-byte record per static model, with its projective in the last two bytes; -1 means
        // none.
        const int16_t projective = At<int16_t>(records.data() + size_t(m) * 20, 18);
        if (projective != -1 && !IndexIn(projective, count)) return in.Fail("projective index out of range");
    }
}

void CheckKept(int id, cChunkReader& in, const tBspLevel& level, tKeptCounts& counts)
{
    switch (id)
    {
    case CHUNK_LIGHT:
        return CheckLight(in, counts);
    case CHUNK_ENV:
        return CheckEnv(in);
    case CHUNK_FOG_GROUPS:
        return CheckFogGroups(in);
    case CHUNK_BILLBOARDS:
        return CheckBillboards(in, level, counts);
    case CHUNK_PROJECTIVE:
        in.Skip(196, "ground projective");
        return;
    case CHUNK_MODELPROJECTIVES:
        return CheckModelProjectives(in, level);
    case CHUNK_SKY:
        in.Skip(SKY_RECORD_SIZE, "sky setup");
        return;
    // Other ids pass without a look at their body.
    default:
        return;
    }
}
} // namespace

std::string CheckKeptChunks(const tBspLevel& level)
{
    tKeptCounts counts;
    // The bodies go first because the two loops below need the counts they fill in.
    for (const auto& [id, body] : level.keptChunks)
    {
        cChunkReader in(body.data(), body.size());
        CheckKept(id, in, level, counts);
        if (in.Failed()) return std::string(BspChunkName(id)) + ": " + in.Error();
    }
    for (const tBspSurfInfo& info : level.surfInfos)
        if (info.lightmap.placement != -1 && !IndexIn(info.lightmap.placement, counts.placements))
            return std::string(BspChunkName(CHUNK_SURFS)) + ": lightmap placement of a surface out of range";
    // The billboard counts only under flag 0x10000 and is read as a signed byte, so 127 is the
    // highest index that can pass.
    for (const tBspModel& model : level.models)
        if ((model.flags & 0x10000) && !IndexIn(static_cast<int8_t>(model.billboard), counts.billboards))
            return std::string(BspChunkName(CHUNK_MODELS)) + ": billboard of a static model out of range";
    return {};
}
