// Reading the map file: the chunk framing, one reader per chunk kind, and the checks that tie the
// records together once every chunk is read.
#include "world/bsp/bsp_chunk_reader.h"
#include "world/bsp/bsp_map_io.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/terrain_kinds.h"

#include <cstdio>
#include <string>

namespace
{
// Turns the bytes of a map file into a tBspLevel and, when the file has one, a terrain. ReadChunks
// steps from header to header and decides for each chunk whether to skip it, hand it to the
// terrain or give it to ReadChunk, which picks the reader. The readers report trouble through the
// chunk reader's failed state, and ReadChunks turns that into a refusal of the whole map. Load
// fills a local level and moves it into the tree only after CheckLevelRecords has passed, so the
// order of steps in both functions matters.
struct tBody
{
    const uint8_t* data;
    size_t size;
};

// The chunks whose bodies the tree keeps whole for the classes or readers that take them later.
bool IsKeptWhole(int id)
{
    switch (id)
    {
    case CHUNK_LIGHT:
    case CHUNK_ENV:
    case CHUNK_BRUSH_MODELS:
    case CHUNK_FOG_GROUPS:
    case CHUNK_BILLBOARDS:
    case CHUNK_PROJECTIVE:
    case CHUNK_MODELPROJECTIVES:
    case CHUNK_SKY:
    case CHUNK_RAIN:        // the rain reads it once the leaves are in
    case CHUNK_NEWPATHGRID: // the path finder reads it once the level has loaded
    case CHUNK_TERRAIN_GRASS: // the grass reads it once the terrain is the tree's
    case CHUNK_PATH:
    case CHUNK_PATHEXTRA:
        return true;
    default:
        return false;
    }
}

// Also turns away ids outside the range of known chunks. ReadChunks relies on this, because it
// indexes its seen array with the id afterwards.
bool IsSkippedUnknown(int id)
{
    return id < 0 || id >= NUM_BSP_CHUNKS || id == 13 || id == 16 || (id >= 34 && id <= 36) || id == 38 ||
           id == 39 || (id >= 45 && id <= 47);
}

// Gives the load flags a chunk needs before it is read. The information chunk needs none, because
// ReadChunks refuses a map without it whatever the caller asked for.
int FlagsNeeded(int id)
{
    switch (id)
    {
    case CHUNK_INFO:
    case CHUNK_DEBUG:
        return 0;
    case CHUNK_ENTITIES:
        return LOAD_ENTITIES;
    case CHUNK_BRUSH_MODELS:
    case CHUNK_MODELS:
        return LOAD_MODELS;
    case CHUNK_PATH:
    case CHUNK_PATHEXTRA:
    case CHUNK_NEWPATHGRID:
        return LOAD_PATH;
    case CHUNK_VIS_PACKED:
    case CHUNK_MODELS_VIS:
    case CHUNK_VIS:
    case CHUNK_TER_VIS:
    case CHUNK_MODELS_VIS_PACKED:
    case CHUNK_TER_VIS_PACKED:
    case CHUNK_RVIS_PACKED:
    case CHUNK_MODELS_RVIS_PACKED:
    case CHUNK_TER_RVIS_PACKED:
        return LOAD_VIS;
    case CHUNK_PROJECTIVE:
    case CHUNK_MODELPROJECTIVES:
        return LOAD_PROJECTIVES;
    default:
        return LOAD_GEOMETRY;
    }
}

void ReadPlanes(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.planes, "planes")) return;
    // The octant has one bit for each negative component of the normal: x is 1, y is 2, z is 4. A
    // normal of (-0.6, 0, -0.8) gives 5. It is computed anew here, whatever the file holds.
    for (_tPlane& plane : level.planes)
        plane.octant =
            static_cast<uint16_t>((plane.normal.x < 0.0f ? 1 : 0) | (plane.normal.y < 0.0f ? 2 : 0) |
                                  (plane.normal.z < 0.0f ? 4 : 0));
}

// The lists of all leaves follow the leaf records as one block, so the starts are running sums. If
// leaf 0 has 2 portals, 1 bezier, 3 models and no invisible brushes, leaf 1 starts at 6.
void ReadLeafs(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.leafs, "leafs")) return;
    size_t total = 0;
    level.leafListStarts.resize(level.leafs.size());
    for (size_t i = 0; i < level.leafs.size(); ++i)
    {
        tBspLeaf& leaf = level.leafs[i];
        level.leafListStarts[i] = static_cast<int32_t>(total);
        total += size_t{leaf.numPortals} + leaf.numBeziers + leaf.numModels + leaf.numInvBrushes;
        for (uint32_t& placeholder : leaf.listPlaceholders)
            placeholder = 0;
        // -1 is the end mark of the entity lists, so each leaf starts with both lists empty.
        leaf.entityLinkHeads[0] = leaf.entityLinkHeads[1] = -1;
    }
    in.ReadArray(level.leafLists, total, "leaf lists");
}

// Goes over the surfaces twice: first to check the counts and lay out the starts, then to fill the
// two arrays, which have reached their full size by then.
void ReadSurfs(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.surfs, "surfaces")) return;
    level.surfVertStarts.resize(level.surfs.size());
    level.surfIndexStarts.resize(level.surfs.size());
    size_t numVerts = 0, numIndices = 0;
    for (size_t i = 0; i < level.surfs.size(); ++i)
    {
        tSurfaceBsp& surf = level.surfs[i];
        surf.vertsPlaceholder = surf.indicesPlaceholder = 0;
        level.surfVertStarts[i] = static_cast<int32_t>(numVerts);
        level.surfIndexStarts[i] = static_cast<int32_t>(numIndices);
        // A surface with this flag gets zero counts, so the second pass reads no vertices or
        // indices for it. Its start entries are still filled in, which keeps both start arrays
        // parallel to surfs.
        if (surf.flags & 0x40)
        {
            surf.numVerts = 0;
            surf.numIndices = 0;
            surf.flags = (surf.flags | 0x8) & ~0x100;
            continue;
        }
        // Checked for each surface before adding, so a negative or huge count can't spoil the
        // running sum.
        if (surf.numVerts < 0 || static_cast<size_t>(surf.numVerts) > in.Left() / sizeof(tVXBsp))
            return in.Fail("bad vertex count of surface " + std::to_string(i));
        numVerts += static_cast<size_t>(surf.numVerts);
        numIndices += surf.numIndices;
        level.numTriangles += surf.numIndices / 3;
    }
    // Single surfaces can each fit while their sum doesn't. Testing the sum here comes before
    // memory is reserved for it.
    if (numVerts > in.Left() / sizeof(tVXBsp)) return in.Fail("truncated surface vertices");
    // One block each; the file holds every surface's vertices then its indices.
    level.surfVerts.resize(numVerts);
    level.surfIndices.resize(numIndices);
    for (size_t i = 0; i < level.surfs.size() && !in.Failed(); ++i)
    {
        const tSurfaceBsp& surf = level.surfs[i];
        // Vertices and indices alternate in the file, surface by surface. The indices are read
        // only if the vertices were.
        in.ReadBytes(level.surfVerts.data() + level.surfVertStarts[i], size_t(surf.numVerts) * sizeof(tVXBsp),
                     "surface vertices") &&
            in.ReadBytes(level.surfIndices.data() + level.surfIndexStarts[i], size_t(surf.numIndices) * 2,
                         "surface indices");
    }
    if (in.Failed()) return;
    if (!in.ReadArray(level.surfInfos, level.surfs.size(), "surface infos")) return;
    for (tBspSurfInfo& info : level.surfInfos)
    {
        info.zeroed = 0;
        // Both lightmap indices start at 0, so the texture lookup begins with the surface's first
        // placement.
        info.lightmap.initialLightmap = info.lightmap.currentLightmap = 0;
    }
}

void ReadBrushes(cChunkReader& in, tBspLevel& level)
{
    // The three tables follow one another in the chunk, so a failed one stops the rest from being
    // read at a wrong position.
    in.ReadCounted(level.brushes, "brushes") && in.ReadCounted(level.brushSides, "brush sides") &&
        in.ReadCounted(level.brushGroups, "brush groups");
}

void ReadInvBrushes(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.invBrushes, "invisible brushes")) return;
    size_t total = 0;
    for (tBspInvBrush& brush : level.invBrushes)
    {
        // Without planes every point would be inside it.
        if (brush.numPlanes < 1) return in.Fail("bad plane count of an invisible brush");
        // Planes of all brushes share one array; this is where the brush's own planes begin.
        // Brushes with 6, 5 and 8 planes start at 0, 6 and 11.
        level.invBrushPlaneStarts.push_back(static_cast<int32_t>(total));
        brush.planesPlaceholder = 0;
        total += static_cast<size_t>(brush.numPlanes);
    }
    in.ReadArray(level.invBrushPlanes, total, "invisible brush planes");
}

void ReadShaders(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.shaders, "shaders")) return;
    for (tBspShaderRef& shader : level.shaders)
    {
        // The name comes straight from the file and may fill its whole field, so the last byte is
        // forced to 0 before it is used as a string.
        shader.name[sizeof(shader.name) - 1] = 0;
        // No shader is loaded yet; -1 marks that, whatever index the file carried.
        shader.index = -1;
    }
}

void ReadZones(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.zones, "zones")) return;
    size_t total = 0;
    for (tBspZone& zone : level.zones)
    {
        zone.listPlaceholder = 0;
        total += zone.listCount;
    }
    if (!in.ReadArray(level.zoneLists, total, "zone lists") ||
        !in.ReadCounted(level.zoneLinks, "zone links") || !in.ReadCounted(level.zonePortals, "zone portals"))
        return;
    // Each portal starts with bit 0 set, the state SetZonePortalState gives for a nonzero
    // argument.
    for (tBspZonerGroup& portal : level.zonePortals)
        portal.flags |= 1;
}

void ReadEax(cChunkReader& in, tBspLevel& level)
{
    int32_t magic = 0;
    // A different magic number isn't damage: the chunk is passed over and the level simply has no
    // EAX data.
    if (!in.Read(magic, "EAX magic") || magic != 54321) return;
    if (!in.ReadCount(level.numEaxZones, 136, "EAX zone") ||
        !in.ReadArray(level.eaxZones, size_t(level.numEaxZones) * 136, "EAX zones") ||
        !in.ReadCount(level.numEaxRefs, 20, "EAX reference") ||
        !in.ReadArray(level.eaxRefs, size_t(level.numEaxRefs) * 20, "EAX references"))
        return;
    // Set last, so the flag is true only when both tables have been read completely.
    level.hasEax = true;
}

void ReadOpaqueRecords(cChunkReader& in, int32_t& count, std::vector<uint8_t>& bytes, size_t recordSize,
                       const char* what)
{
    in.ReadCount(count, recordSize, what) && in.ReadArray(bytes, size_t(count) * recordSize, what);
}

// Keeps the three lists as raw bytes behind their 12 bytes of counts, in the layout of the file.
// Counts of 2, 1 and 0 make a body of 12 + 56 + 40 = 108 bytes.
void ReadDebug(cChunkReader& in, tBspLevel& level)
{
    int32_t counts[3] = {};
    for (int32_t& count : counts)
        if (!in.Read(count, "debug counts")) return;
    constexpr size_t sizes[3] = {28, 40, 28};
    size_t total = 12;
    for (int k = 0; k < 3; ++k)
    {
        // The cap on each count keeps the total below 2 GB, so the sum can't overflow even where
        // size_t has 32 bits.
        if (counts[k] < 0 || size_t(counts[k]) > (1u << 24)) return in.Fail("bad debug list count");
        total += size_t(counts[k]) * sizes[k];
    }
    if (total - 12 > in.Left()) return in.Fail("truncated debug lists");
    level.debugBody.resize(total);
    std::memcpy(level.debugBody.data(), counts, 12);
    in.ReadBytes(level.debugBody.data() + 12, total - 12, "debug lists");
}

// The text goes into the level only after both the size and all its bytes have been read.
void ReadEntities(cChunkReader& in, tBspLevel& level)
{
    int32_t size = 0;
    std::vector<char> text;
    if (in.ReadCount(size, 1, "entity text") && in.ReadArray(text, size_t(size), "entity text"))
        level.entities.assign(text.begin(), text.end());
}

// The chunk has one row start for each leaf, without a count of its own, so the leaves must
// already be read. DependencyMissing sees to that.
void ReadVisPacked(cChunkReader& in, const tBspLevel& level, tBspVis& vis)
{
    int32_t packedSize = 0;
    if (!in.ReadArray(vis.rowStarts, level.leafs.size(), "row starts") ||
        !in.ReadCount(packedSize, 1, "packed") ||
        !in.ReadArray(vis.packed, size_t(packedSize), "packed rows"))
        return;
    int32_t previous = 0;
    for (int32_t start : vis.rowStarts)
    {
        // Starts may repeat or equal the packed size but never go back. With 10 packed bytes, 0,
        // 4, 4, 10 passes and 0, 6, 4 is refused.
        if (start < previous || start > packedSize) return in.Fail("row start out of order or past the rows");
        previous = start;
    }
}

void ReadVisRows(cChunkReader& in, const tBspLevel& level, tBspVis& vis, size_t rowBytes)
{
    in.ReadArray(vis.rows, level.leafs.size() * rowBytes, "rows");
}

size_t LeafRowBytes(const tBspLevel& level)
{
    // One bit for each leaf, rounded up to whole bytes: 8 leaves take 1 byte, 9 take 2.
    return (level.leafs.size() + 7) / 8;
}
size_t ModelRowBytes(const tBspLevel& level)
{
    // Models outside the visibility data have no bit in the rows. With 20 models of which 3 are
    // left out, 17 bits take 3 bytes.
    return size_t(level.numModels - level.numNonPvsModels + 7) / 8;
}

// A chunk that reads through records of another chunk, arriving before it, would read with a
// zero count: it is ignored.
bool DependencyMissing(int id, const bool* seen)
{
    switch (id)
    {
    case CHUNK_VIS_PACKED:
    case CHUNK_VIS:
    case CHUNK_RVIS_PACKED:
        return !seen[CHUNK_LEAFS];
    case CHUNK_MODELS_VIS:
    case CHUNK_MODELS_VIS_PACKED:
    case CHUNK_MODELS_RVIS_PACKED:
        return !seen[CHUNK_LEAFS] || !seen[CHUNK_MODELS];
    case CHUNK_MODELPROJECTIVES:
        return !seen[CHUNK_MODELS];
    case CHUNK_TERRAIN_GRASS:
        // Either kind of terrain will do. A terrain that refused its chunk still counts as seen
        // here.
        return !seen[CHUNK_COLORMAP_TERRAIN] && !seen[CHUNK_BLEND_TERRAIN];
    case CHUNK_BEZIER:
        return !seen[CHUNK_SURFS];
    default:
        return false;
    }
}

// The terrain chunk goes to a new terrain of its kind, dropped when it refuses the body; the
// direction and water maps go to the terrain read before them, and are ignored without one.
bool HandOverToTerrain(int id, const tBody& body, std::unique_ptr<cTerrain>& terrain)
{
    switch (id)
    {
    case CHUNK_COLORMAP_TERRAIN:
    case CHUNK_BLEND_TERRAIN:
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "%s",
                                id == CHUNK_COLORMAP_TERRAIN ? "reading colormap terrain\n"
                                                             : "reading blend terrain\n");
        if (id == CHUNK_COLORMAP_TERRAIN)
            terrain = std::make_unique<cColormapTerrain>();
        else
            terrain = std::make_unique<cBlendTerrain>();
        // A terrain that can't be loaded doesn't stop the map. The pointer is emptied, so later
        // direction and water maps are ignored as well.
        if (!terrain->Load(body.data, body.size))
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "WARNING: failed loading terrain !\n");
            terrain.reset();
        }
        // True means the chunk has been dealt with, even after a failed load, so ReadChunk doesn't
        // get it too.
        return true;
    case CHUNK_DIRMAP:
        if (terrain) terrain->LoadDirMap(body.data, body.size);
        return true;
    case CHUNK_WATERMAP:
        if (terrain) terrain->LoadWaterMap(body.data, body.size);
        return true;
    default:
        return false;
    }
}

// Chunks whose classes (grass) are not part of this tree yet: the tree behaves as when the class
// is missing or its loader failed.
bool HandOverToMissingClass(int id)
{
    switch (id)
    {
    // Without a terrain these are ignored.
    case CHUNK_TER_VIS:
    case CHUNK_TER_VIS_PACKED:
    case CHUNK_TER_RVIS_PACKED:
        return true;
    default:
        return false;
    }
}

// Picks the reader for a chunk that has passed the checks in ReadChunks. Failures aren't returned;
// the caller has to ask the reader with Failed() afterwards.
void ReadChunk(int id, cChunkReader& in, tBspLevel& level, const tBody& body)
{
    switch (id)
    {
    case CHUNK_PLANES:
        return ReadPlanes(in, level);
    case CHUNK_NODES:
        in.ReadCounted(level.nodes, "nodes");
        return;
    case CHUNK_LEAFS:
        return ReadLeafs(in, level);
    case CHUNK_BRUSHES:
        return ReadBrushes(in, level);
    case CHUNK_PORTALS:
        in.ReadCounted(level.portalLeaves, "portals");
        return;
    case CHUNK_SHADERS:
        return ReadShaders(in, level);
    case CHUNK_ENTITIES:
        return ReadEntities(in, level);
    case CHUNK_ORIGIN:
        in.Read(level.origin, "origin");
        return;
    case CHUNK_EAX:
        return ReadEax(in, level);
    case CHUNK_INFO:
        in.Read(level.info, "build information");
        return;
    case CHUNK_FOG:
        in.Read(level.fog, "fog");
        return;
    case CHUNK_ZONES:
        return ReadZones(in, level);
    case CHUNK_DRAWZONES:
        in.ReadCounted(level.drawZones, "draw zones");
        return;
    case CHUNK_TEXVECS_INFO:
        return ReadOpaqueRecords(in, level.numTexVecs, level.texVecs, 32, "texvecs");
    case CHUNK_FOG_INFO:
        return ReadOpaqueRecords(in, level.numFogInfos, level.fogInfos, 40, "fog infos");
    case CHUNK_DEBUG:
        return ReadDebug(in, level);
    case CHUNK_INV_BRUSHES:
        return ReadInvBrushes(in, level);
    case CHUNK_SURFS:
        return ReadSurfs(in, level);
    case CHUNK_WATERREFLECTION:
        in.Read(level.waterReflectionHeight, "height");
        return;
    case CHUNK_MODELS:
        return ReadModels(in, level);
    case CHUNK_BRUSH_MODELS:
        // This chunk is both kept whole and read at once. ClearBrushModels later drops the kept
        // copy along with the records.
        level.keptChunks.emplace_back(id, std::vector<uint8_t>(body.data, body.data + body.size));
        return ReadBrushModels(in, level);
    case CHUNK_BEZIER:
        return ReadBezier(in, level);
    case CHUNK_VIS_PACKED:
        return ReadVisPacked(in, level, level.vis);
    case CHUNK_MODELS_VIS_PACKED:
        return ReadVisPacked(in, level, level.modelVis);
    case CHUNK_RVIS_PACKED:
        return ReadVisPacked(in, level, level.leafRVis);
    case CHUNK_MODELS_RVIS_PACKED:
        return ReadVisPacked(in, level, level.modelRVis);
    case CHUNK_VIS:
        return ReadVisRows(in, level, level.vis, LeafRowBytes(level));
    case CHUNK_MODELS_VIS:
        return ReadVisRows(in, level, level.modelVis, ModelRowBytes(level));
    default:
        // An id with neither a reader nor a place among the kept chunks is passed over without a
        // message.
        if (IsKeptWhole(id))
            level.keptChunks.emplace_back(id, std::vector<uint8_t>(body.data, body.data + body.size));
    }
}

// A group's bound is the union of its brushes' bounds grown by 0.5, whatever the file says.
void SetBrushGroupBounds(tBspLevel& level)
{
    for (tBspBrushGroup& group : level.brushGroups)
    {
        // Starts from an empty bound so that the group's stored box has no influence. Brushes
        // spanning 0 to 10 and 8 to 20 on an axis give -0.5 to 20.5.
        group.bound.Init();
        for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
        {
            group.bound.Add(level.brushes[b].bound.min);
            group.bound.Add(level.brushes[b].bound.max);
        }
        for (int a = 0; a < 3; ++a)
        {
            group.bound.min[a] -= 0.5f;
            group.bound.max[a] += 0.5f;
        }
    }
}

// Always returns false, so that a caller can log the reason and give up in one statement.
bool Refuse(const char* chunk, const std::string& reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "ERROR: damaged map: %s: %s\n", chunk, reason.c_str());
    return false;
}

// Reads every chunk of the file into level. False after the log line naming the chunk.
bool ReadChunks(const std::vector<uint8_t>& file, int loadFlags, tBspLevel& level,
                std::unique_ptr<cTerrain>& terrain)
{
    bool seen[NUM_BSP_CHUNKS] = {};
    size_t pos = 0;
    while (pos < file.size())
    {
        // A header is two 32-bit numbers, id and size. Fewer than 8 bytes left over at the end
        // make the file damaged, not finished.
        if (file.size() - pos < 8) return Refuse("UNKNOWN", "chunk header cut short");
        int32_t header[2];
        // Copied instead of read through a cast pointer, since a chunk can begin at any byte and
        // the header may not be aligned.
        std::memcpy(header, file.data() + pos, 8);
        const int id = header[0];
        const int32_t size = header[1];
        const char* name = BspChunkName(id);
        pos += 8;
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "reading chunk %d (%s); size = %d; pos = %d\n", id, name,
                                size, static_cast<int>(pos));
        if (size < 0) return Refuse(name, "negative size " + std::to_string(size));
        // Compared with the bytes that remain; adding size to pos first could overflow where
        // size_t is small.
        if (static_cast<size_t>(size) > file.size() - pos)
            return Refuse(name, "size " + std::to_string(size) + " past the end of the file");
        const size_t next = pos + static_cast<size_t>(size);
        // An empty chunk is only warned about and isn't marked as seen, so a full chunk of the
        // same kind may still follow. An empty information chunk therefore counts as missing at
        // the end.
        if (size == 0)
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "warning: zero sized chunk (%s)!!!\n", name);
        else if (IsSkippedUnknown(id))
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "skipping unknown chunk: id %d; size %d\n", id, size);
        else if ((FlagsNeeded(id) & loadFlags) == FlagsNeeded(id))
        {
            // A second chunk would be read on top of the first one's records, so the map is
            // refused.
            if (seen[id]) return Refuse(name, "a second chunk of this kind");
            if (DependencyMissing(id, seen))
                cDebugSystem::SendToLog(LOG_CHANNEL_BSP,
                                        "WARNING: %s before the chunk it depends on; ignored\n", name);
            else if (const tBody body{file.data() + pos, static_cast<size_t>(size)};
                     HandOverToTerrain(id, body, terrain))
                seen[id] = true;
            else if (!HandOverToMissingClass(id))
            {
                seen[id] = true;
                cChunkReader in(body.data, body.size);
                ReadChunk(id, in, level, body);
                if (in.Failed()) return Refuse(name, in.Error());
                // Only the part above the low 8 bits has to match: 0x1403 is version 20.3 and
                // passes, 0x1300 is 19.0 and doesn't. The test comes as soon as this chunk is
                // read, before later chunks are interpreted.
                if (id == CHUNK_INFO && (level.info.version >> 8) != 20)
                {
                    cDebugSystem::SendToLog(LOG_CHANNEL_BSP,
                                            "ERROR: wrong map version!!! this %d.%d; latest %d.%d\n",
                                            level.info.version >> 8, level.info.version & 0xFF, 20, 0);
                    return false;
                }
            }
        }
        // Moves on by the size in the header, not by what the reader used, so bytes left over in a
        // chunk don't disturb the next one.
        pos = next;
    }
    if (!seen[CHUNK_INFO]) return Refuse(BspChunkName(CHUNK_INFO), "missing, the map version is unknown");
    // References between tables can only be checked now, because chunks may come in different
    // orders and a table may point into a later one.
    const std::string problem = CheckLevelRecords(level);
    if (!problem.empty())
    {
        // The message has the form of a chunk name, a colon, a space and the reason; the 2 skips
        // the colon and the space.
        const size_t colon = problem.find(':');
        return Refuse(problem.substr(0, colon).c_str(), problem.substr(colon + 2));
    }
    // Has to follow the record check, as it uses the groups' brush ranges to index the brushes
    // directly.
    SetBrushGroupBounds(level);
    return true;
}

// Finds the size by seeking to the end, then reads everything in one go. Once the file is open,
// each outcome passes through the fclose. An empty file succeeds with no bytes, and ReadChunks
// then refuses it for lacking the information chunk.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    bool whole = std::fseek(file, 0, SEEK_END) == 0;
    const long size = whole ? std::ftell(file) : -1;
    whole = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (whole)
    {
        bytes.resize(static_cast<size_t>(size));
        whole = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return whole;
}
} // namespace

// Returns 1 when the level is in place and 0 otherwise. The previous level is freed first, so a
// failed load doesn't bring it back.
int cBspTree::Load(const char* path, int loadFlags, int fromPack)
{
    Free();
    std::vector<uint8_t> file;
    if (!(fromPack ? ReadPackedFile(path, file) : ReadWholeFile(path, file)))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "could not open map %s\n", path);
        return 0;
    }
    tBspLevel level;
    std::unique_ptr<cTerrain> terrain;
    // Reads into locals, so a refused map leaves nothing half read in the tree; the partial level
    // and terrain die with this call.
    if (!ReadChunks(file, loadFlags, level, terrain)) return 0;
    m_level = std::move(level);
    // The terrain must belong to the tree before CreateGrass runs, because the grass builds on it.
    SetTerrain(std::move(terrain));
    CreateGrass();
    if ((loadFlags & LOAD_PORTALS) && !LoadPrtFile(path, fromPack))
    {
        // The new level is already in the tree at this point, so it has to be freed again when its
        // portal file can't be loaded.
        Free();
        return 0;
    }
    CreatePathFinder();
    Reset();
    AfterLoad(loadFlags);
    return 1;
}
