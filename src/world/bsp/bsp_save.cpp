// Writing the map file in its fixed chunk order, and the build report of a map file.
#include "world/bsp/bsp_map_io.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/terrain.h"

#include <cstdio>
#include <cstring>

namespace
{
// Builds a whole map file in memory as a run of chunks, each an 8-byte header (id, body size) and
// a body, and can walk such a file again to report on it. cBspTree::Save drives the writing: one
// cChunkWriter is passed by reference through the helpers, which append to its buffer, so the
// order of the calls is the order on disk. The output file is opened only once the buffer is
// complete. cBspTree::Check works from a path alone, hopping from header to header by the stored
// sizes.
constexpr int LOG_BSP = LOG_CHANNEL_BSP;

// Chunks cannot nest: m_start and m_id describe the one open chunk, so each Begin needs its End
// before the next Begin.
class cChunkWriter
{
public:
    // WriteTerrain hands this buffer to the terrain directly. End derives the body size from the
    // buffer's length, so bytes appended that way are counted as well.
    std::vector<uint8_t> bytes;

    void Begin(int id)
    {
        // Kept as an offset because the vector may move its storage while the body grows.
        m_start = bytes.size();
        m_id = id;
        Put(int32_t{id});
        // Holds the place of the body size, which is known only in End.
        Put(int32_t{0});
    }
    // Pads the body to a multiple of 32 and fixes the header's size.
    void End(const char* logLine)
    {
        // The 8 header bytes do not count towards the stored size. A 12-byte body gets 20 zero
        // bytes and is stored as 32, while an empty body stays at 0 and makes Check log a warning.
        size_t size = bytes.size() - m_start - 8;
        if (size % 32)
        {
            const size_t pad = 32 - size % 32;
            bytes.resize(bytes.size() + pad, 0);
            size += pad;
            cDebugSystem::SendToLog(0, "padded chunk %d with %d bytes\n", m_id, static_cast<int>(pad));
        }
        const int32_t size32 = static_cast<int32_t>(size);
        std::memcpy(bytes.data() + m_start + 4, &size32, 4);
        if (logLine) cDebugSystem::SendToLog(LOG_BSP, "%s", logLine);
    }
    // Copies the object's memory as it stands, so T must be trivially copyable and its layout in
    // memory is the layout in the file.
    template <class T> void Put(const T& value) { PutBytes(&value, sizeof(T)); }
    // No count is written, so a reader has to know the number of elements from elsewhere, such as
    // a count earlier in the same chunk.
    template <class T> void PutArray(const std::vector<T>& values)
    {
        PutBytes(values.data(), values.size() * sizeof(T));
    }
    template <class T> void PutCounted(const std::vector<T>& values)
    {
        Put(static_cast<int32_t>(values.size()));
        PutArray(values);
    }
    void PutBytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }

private:
    size_t m_start = 0;
    int m_id = 0;
};

// An empty list still makes a chunk: its zero count takes 4 bytes and is padded to 32.
template <class T>
void WriteCounted(cChunkWriter& out, int id, const std::vector<T>& records, const char* logLine)
{
    out.Begin(id);
    out.PutCounted(records);
    out.End(logLine);
}

// Writes back a chunk that the level holds as raw bytes, and writes nothing when the level has
// none with this id. A body that is already a multiple of 32 long gains no padding, so it does not
// grow from save to save.
void WriteKept(cChunkWriter& out, const tBspLevel& level, int id, const char* logLine)
{
    for (const auto& [keptId, body] : level.keptChunks)
        if (keptId == id)
        {
            out.Begin(id);
            out.PutArray(body);
            out.End(logLine);
        }
}

// The set-up after load marks every surface (0x400) and builds every patch's columns: bits of the
// loaded level that are not the map's, so a loaded map saves back as it was read.
void WriteSurfs(cChunkWriter& out, const tBspLevel& level)
{
    std::vector<tSurfaceBsp> surfs = level.surfs;
    for (tSurfaceBsp& surf : surfs)
        surf.flags &= ~0x400;
    out.PutCounted(surfs);
    for (size_t i = 0; i < level.surfs.size(); ++i)
    {
        const tSurfaceBsp& surf = level.surfs[i];
        // Surfaces with 0x40 put no vertices or indices into the stream, so a reader must test the
        // same flag in the records above to stay in step with the data.
        if (surf.flags & 0x40) continue;
        out.PutBytes(level.surfVerts.data() + level.surfVertStarts[i],
                     size_t(surf.numVerts) * sizeof(tVXBsp));
        out.PutBytes(level.surfIndices.data() + level.surfIndexStarts[i], size_t(surf.numIndices) * 2);
    }
    // Goes without a count because there is one info for each surface, in the same order.
    out.PutArray(level.surfInfos);
}

// The packed form wins when a table has both. A negative rowsId means that plain rows have no
// chunk of their own, so a table with rows alone is then left out without a log line.
void WriteVisTable(cChunkWriter& out, const tBspVis& vis, int packedId, int rowsId, const char* what)
{
    std::string write = std::string("write ") + what, written = std::string("written ") + what;
    if (vis.HasPacked())
    {
        cDebugSystem::SendToLog(LOG_BSP, "%s packed\n", write.c_str());
        out.Begin(packedId);
        out.PutArray(vis.rowStarts);
        out.PutCounted(vis.packed);
        out.End(nullptr);
        cDebugSystem::SendToLog(LOG_BSP, "%s packed\n", written.c_str());
    }
    else if (vis.HasRows() && rowsId >= 0)
    {
        cDebugSystem::SendToLog(LOG_BSP, "%s\n", write.c_str());
        out.Begin(rowsId);
        out.PutArray(vis.rows);
        out.End(nullptr);
        cDebugSystem::SendToLog(LOG_BSP, "%s\n", written.c_str());
    }
}

// The terrain body of its kind, then the maps it has.
void WriteTerrain(cChunkWriter& out, const cTerrain& terrain)
{
    const eTerrainType kind = terrain.GetType();
    // Any other kind of terrain writes nothing at all, its direction and water maps included.
    if (kind != TERRAIN_COLORMAP && kind != TERRAIN_BLEND) return;
    out.Begin(kind == TERRAIN_COLORMAP ? CHUNK_COLORMAP_TERRAIN : CHUNK_BLEND_TERRAIN);
    terrain.Save(out.bytes);
    out.End("written terrain\n");
    if (terrain.CheckDirMap())
    {
        out.Begin(CHUNK_DIRMAP);
        terrain.SaveDirMap(out.bytes);
        out.End("written dirmap\n");
    }
    if (terrain.CheckWaterMap())
    {
        out.Begin(CHUNK_WATERMAP);
        terrain.SaveWaterMap(out.bytes);
        out.End("written watermap\n");
    }
}

// Some chunks are written even when their list is empty, such as planes and nodes; others, such as
// surfaces and brushes, are left out. The kept chunks sit between the rebuilt ones at fixed
// places, so a new chunk must be put where the file order wants it.
void WriteLevelChunks(cChunkWriter& out, const tBspLevel& level, const cTerrain* terrain)
{
    out.Begin(CHUNK_WATERREFLECTION);
    out.Put(level.waterReflectionHeight);
    out.End("written water reflection\n");
    if (terrain) WriteTerrain(out, *terrain);
    if (terrain) WriteKept(out, level, CHUNK_TERRAIN_GRASS, "written grass\n");
    WriteKept(out, level, CHUNK_BILLBOARDS, "written billboards\n");
    WriteKept(out, level, CHUNK_PROJECTIVE, "written ground projective\n");
    out.Begin(CHUNK_FOG);
    out.Put(level.fog);
    out.End(nullptr);
    WriteKept(out, level, CHUNK_SKY, "written sky\n");
    out.Begin(CHUNK_ORIGIN);
    out.Put(level.origin);
    out.End("written origin\n");
    out.Begin(CHUNK_ZONES);
    out.PutCounted(level.zones);
    out.PutArray(level.zoneLists);
    out.PutCounted(level.zoneLinks);
    out.PutCounted(level.zonePortals);
    out.End("written zones\n");
    WriteCounted(out, CHUNK_DRAWZONES, level.drawZones, "written draw zones\n");
    WriteCounted(out, CHUNK_PLANES, level.planes, "written planes\n");
    WriteCounted(out, CHUNK_NODES, level.nodes, "written nodes\n");
    out.Begin(CHUNK_LEAFS);
    out.PutCounted(level.leafs);
    out.PutArray(level.leafLists);
    out.End("written leafs\n");
    if (!level.surfs.empty())
    {
        out.Begin(CHUNK_SURFS);
        WriteSurfs(out, level);
        out.End("written surfs\n");
    }
    if (!level.brushes.empty())
    {
        out.Begin(CHUNK_BRUSHES);
        out.PutCounted(level.brushes);
        out.PutCounted(level.brushSides);
        out.PutCounted(level.brushGroups);
        out.End("written brushes\n");
    }
    if (!level.invBrushes.empty())
    {
        out.Begin(CHUNK_INV_BRUSHES);
        out.PutCounted(level.invBrushes);
        out.PutArray(level.invBrushPlanes);
        out.End("written inv brushes\n");
    }
    if (!level.beziers.empty())
    {
        out.Begin(CHUNK_BEZIER);
        // The enable bits are cleared in a copy because the level is still in use and needs its
        // own.
        std::vector<tBezierPath> beziers = level.beziers;
        for (tBezierPath& patch : beziers)
            patch.enableBits = 0;
        out.PutCounted(beziers);
        // These raw bytes end with the patch grid points. cBspTree::Scale changes them together
        // with bezierGrid, so a scaled level is saved with scaled patches.
        out.PutArray(level.bezierTail);
        out.End("written bezier\n");
    }
    WriteKept(out, level, CHUNK_BRUSH_MODELS, "written brushModels\n");
    // Needs both lists: definitions without placed models, or models without definitions, write no
    // chunk.
    if (!level.modelDefs.empty() && !level.models.empty())
    {
        out.Begin(CHUNK_MODELS);
        out.PutCounted(level.modelDefs);
        out.Put(static_cast<int32_t>(level.models.size()));
        out.Put(level.numNonPvsModels);
        out.PutArray(level.models);
        out.PutArray(level.modelXforms);
        out.End("written models\n");
    }
    WriteKept(out, level, CHUNK_MODELPROJECTIVES, nullptr);
    WriteCounted(out, CHUNK_PORTALS, level.portalLeaves, "written portals\n");
    if (level.numTexVecs)
    {
        out.Begin(CHUNK_TEXVECS_INFO);
        // The count comes from the level and not from the size of texVecs, which is a plain byte
        // block; the two must agree. The fog infos below keep a separate count in the same way.
        out.Put(level.numTexVecs);
        out.PutArray(level.texVecs);
        out.End("written texvecs infos\n");
    }
    if (level.numFogInfos)
    {
        out.Begin(CHUNK_FOG_INFO);
        out.Put(level.numFogInfos);
        out.PutArray(level.fogInfos);
        out.End("written fog infos\n");
    }
    WriteKept(out, level, CHUNK_FOG_GROUPS, "written fog groups\n");
    WriteCounted(out, CHUNK_SHADERS, level.shaders, "written shaders\n");
    WriteVisTable(out, level.vis, CHUNK_VIS_PACKED, CHUNK_VIS, "vis");
    // Passes -1 because only the packed form of this table is written; the same goes for the
    // models' rvis below.
    WriteVisTable(out, level.leafRVis, CHUNK_RVIS_PACKED, -1, "rvis");
    WriteVisTable(out, level.modelVis, CHUNK_MODELS_VIS_PACKED, CHUNK_MODELS_VIS, "models vis");
    WriteVisTable(out, level.modelRVis, CHUNK_MODELS_RVIS_PACKED, -1, "models rvis");
    WriteKept(out, level, CHUNK_LIGHT, "written lightmap\n");
    WriteKept(out, level, CHUNK_NEWPATHGRID, "written new pathgrid\n");
    WriteKept(out, level, CHUNK_PATH, "written path\n");
    WriteKept(out, level, CHUNK_PATHEXTRA, "written path extra\n");
    WriteKept(out, level, CHUNK_ENV, "written env info\n");
    if (level.hasEax)
    {
        out.Begin(CHUNK_EAX);
        out.Put(int32_t{54321});
        out.Put(level.numEaxZones); // the count that was read, so the records round-trip
        out.PutArray(level.eaxZones);
        out.Put(level.numEaxRefs);
        out.PutArray(level.eaxRefs);
        out.End("written env info\n");
    }
    WriteKept(out, level, CHUNK_RAIN, "written rain\n");
}
} // namespace

// Returns 0 outside the compiler or when the file cannot be opened, written or closed. Otherwise
// it returns 1, or the result of SavePrtFile when portals are asked for and present. Build info
// and the debug chunk are written whatever the flags say.
int cBspTree::Save(const char* path, int saveFlags)
{
    cDebugSystem::SendToLog(LOG_BSP, "saving bsp...\n");
    if (!inCompiler)
    {
        cDebugSystem::SendToLog(LOG_BSP, "can only save from compiler !\n");
        return 0;
    }
    cChunkWriter out;
    out.Begin(CHUNK_INFO);
    out.Put(m_level.info);
    out.End("written build info\n");
    out.Begin(CHUNK_DEBUG);
    // Twelve zero bytes are three int32 counts of zero, the empty form of the line, triangle and
    // box lists that ScaleDebugLists walks.
    if (m_level.debugBody.empty())
        out.PutBytes("\0\0\0\0\0\0\0\0\0\0\0\0", 12);
    else
        out.PutArray(m_level.debugBody);
    out.End(nullptr);
    if (saveFlags & SAVE_LEVEL) WriteLevelChunks(out, m_level, m_terrain.get());
    if ((saveFlags & SAVE_ENTITIES) && !m_level.entities.empty())
    {
        out.Begin(CHUNK_ENTITIES);
        // The exact byte count goes first, because the chunk size in the header also includes the
        // padding added by End.
        out.Put(static_cast<int32_t>(m_level.entities.size()));
        out.PutBytes(m_level.entities.data(), m_level.entities.size());
        out.End("written ents\n");
    }
    // Opening with "wb" empties an existing file, so this waits until all chunks have been built.
    FILE* file = std::fopen(path, "wb");
    if (!file)
    {
        cDebugSystem::SendToLog(LOG_BSP, "could not save bsp file !\n");
        return 0;
    }
    cDebugSystem::SendToLog(LOG_BSP, "saving\n");
    const bool written = std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size();
    // Closing flushes what the C library still buffers, so a full disk may show up only here. Both
    // results are needed before the save counts as done.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        cDebugSystem::SendToLog(LOG_BSP, "could not save bsp file !\n");
        return 0;
    }
    cDebugSystem::SendToLog(LOG_BSP, "done\n");
    if ((saveFlags & SAVE_PORTALS) && !m_level.portalLeaves.empty()) return SavePrtFile(path);
    return 1;
}

// Reads only the headers and the build info. A file that cannot be opened gives no report, and one
// without an info chunk is reported with zeros in the info fields.
void cBspTree::Check(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) return;
    bool found[NUM_BSP_CHUNKS] = {};
    tBspInfo info{};
    int32_t header[2];
    while (std::fread(header, 4, 2, file) == 2)
    {
        const long bodyStart = std::ftell(file);
        // A negative size would move the walk backwards and could make it read the same headers
        // for ever.
        if (header[1] < 0) break;
        if (header[1] == 0)
            cDebugSystem::SendToLog(LOG_BSP, "warning: zero sized chunk (%s)!!!\n", BspChunkName(header[0]));
        // The id comes from the file, so its range is checked before it is used as an index. A
        // chunk without a body does not count as found.
        if (header[0] >= 0 && header[0] < NUM_BSP_CHUNKS && header[1] > 0) found[header[0]] = true;
        if (header[0] == CHUNK_INFO && header[1] >= static_cast<int32_t>(sizeof(info)) &&
            std::fread(&info, sizeof(info), 1, file) == 1 && info.platform != 1)
            cDebugSystem::SendToLog(0, "WARNING: Bsp was not compiled for this platform !\n");
        // Seeks from the start of the body, so it makes no difference whether the info record was
        // read from it.
        if (std::fseek(file, bodyStart + header[1], SEEK_SET) != 0) break;
    }
    std::fclose(file);
    // The name comes straight from the file and may lack a terminator, which the %s below relies
    // on.
    info.computerName[sizeof(info.computerName) - 1] = 0;
    cDebugSystem::SendToLog(LOG_BSP, "========= bsp check report ===========\n");
    cDebugSystem::SendToLog(LOG_BSP, "%s\n", path);
    // The major number sits above the low 8 bits: 0x0203 prints as 2.3.
    cDebugSystem::SendToLog(LOG_BSP, "builder version %d.%d\n", info.version >> 8, info.version & 0xFF);
    cDebugSystem::SendToLog(LOG_BSP, "computer = %s\n", info.computerName);
    const std::pair<const char*, int> values[] = {{"merge", info.merge},
                                                  {"tjunc", info.tjunc},
                                                  {"flood", info.flood},
                                                  {"full vis", info.fullVis},
                                                  {"light samples", info.lightSamples},
                                                  {"onlyents", info.onlyents},
                                                  {"onlyshaders", info.onlyshaders}};
    for (const auto& [name, value] : values)
        cDebugSystem::SendToLog(LOG_BSP, "%s = %d\n", name, value);
    const std::pair<const char*, int> times[] = {{"bsp", info.bspTime},
                                                 {"vis", info.visTime},
                                                 {"light", info.lightTime},
                                                 {"path", info.pathTime},
                                                 {"eax", info.eaxTime}};
    // Times are in seconds: 3725 prints as 1h 2m 5s.
    for (const auto& [name, t] : times)
        cDebugSystem::SendToLog(LOG_BSP, "%s time = %dh %dm %ds\n", name, t / 3600, t / 60 % 60, t % 60);
    // Chunks that Save leaves out for lack of data are listed here too, so a line does not by
    // itself mean a damaged file.
    for (int id = 0; id < NUM_BSP_CHUNKS; ++id)
        if (!found[id]) cDebugSystem::SendToLog(LOG_BSP, "%s not found !!\n", BspChunkName(id));
    cDebugSystem::SendToLog(LOG_BSP, "======================================\n");
}
