// The ".prt" file beside a map: portal polygons and, per leaf, the planes of its hull.
#include "world/bsp/bsp_chunk_reader.h"
#include "world/bsp/bsp_map_io.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"

#include <cstdio>

namespace
{
// Loads and saves the portal data that accompanies a map. The layout is a magic number and the
// map's build id, then portals, portal points, leaf hulls and hull plane lists as raw records. No
// array length is stored: the map already in m_level gives the number of portals and leaf hulls,
// and the counts inside those records give the length of the block after each. The map must
// therefore be loaded first, and reader and writer must keep the same order.
constexpr uint32_t PRT_MAGIC = 0xABCDEF12;

// Appends to bytes, so the caller passes an empty vector. An empty file still counts as read and
// is turned away later, when its magic number is missing.
bool ReadDiskFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

// Sums the counts of records, each checked, so the block that follows can be sized safely.
template <class tRecord, class tCount>
bool TotalOf(const std::vector<tRecord>& records, tCount tRecord::*count, size_t& total)
{
    total = 0;
    for (const tRecord& record : records)
    {
        // Tested before the cast, since a count of -1 would become a huge unsigned size.
        if (record.*count < 0) return false;
        total += static_cast<size_t>(record.*count);
    }
    return true;
}
} // namespace

std::string BspPortalFileName(const char* mapPath)
{
    std::string name(mapPath);
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot counts only behind the last slash: "maps/town.bsp" becomes "maps/town.prt", while
    // "maps.v2/town" keeps its directory and just gains the extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name + ".prt";
}

int cBspTree::LoadPrtFile(const char* mapPath, int fromPack)
{
    const std::string name = BspPortalFileName(mapPath);
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "prt file: %s\n", name.c_str());
    std::vector<uint8_t> bytes;
    if (!(fromPack ? ReadPackedFile(name.c_str(), bytes) : ReadDiskFile(name, bytes)))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "could not open portal file !\n");
        return 0;
    }
    cChunkReader in(bytes.data(), bytes.size());
    uint32_t magic = 0;
    int32_t buildId = 0;
    // The build id ties the file to the exact map in memory; a file from another build would have
    // counts that do not fit.
    if (!in.Read(magic, "magic") || !in.Read(buildId, "build id") || magic != PRT_MAGIC ||
        buildId != m_level.info.buildId)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "invalid portal file !\n");
        return 0;
    }
    size_t points = 0;
    // The order of these conditions matters, because the number of points is summed from the
    // portals read just before.
    if (in.ReadArray(m_level.portals, m_level.portalLeaves.size(), "portals") &&
        TotalOf(m_level.portals, &tBspPortal::numPoints, points) &&
        in.ReadArray(m_level.portalPoints, points, "portal points"))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "reading leaf hulls\n");
        size_t hulls = 0;
        if (in.ReadArray(m_level.leafHulls, m_level.leafs.size(), "leaf hulls") &&
            TotalOf(m_level.leafHulls, &tBspLeafHull::count, hulls) &&
            in.ReadArray(m_level.leafHullLists, hulls, "hull lists"))
        {
            // Two bytes for each hull entry and eight for each leaf: 10 entries and 3 leaves give
            // 2 * (10 + 12) = 44.
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "size = %d\n",
                                    static_cast<int>(2 * (hulls + 4 * m_level.leafs.size())));
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "done\n");
            // The lists hold indices into the map's planes, so each is checked before the load is
            // accepted.
            for (uint16_t plane : m_level.leafHullLists)
                if (plane >= m_level.planes.size()) in.Fail("hull plane out of range");
            if (!in.Failed()) return 1;
        }
    }
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "invalid portal file !\n");
    return 0;
}

int cBspTree::SavePrtFile(const char* mapPath) const
{
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "saving portal file...\n");
    const std::string name = BspPortalFileName(mapPath);
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "prt file: %s\n", name.c_str());
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "could not save portal file !\n");
        return 0;
    }
    // An empty block counts as written; fwrite returns 0 for a size of zero, which would otherwise
    // look like a failure.
    const auto put = [file](const void* data, size_t size)
    { return !size || std::fwrite(data, size, 1, file) == 1; };
    bool ok = put(&PRT_MAGIC, 4) && put(&m_level.info.buildId, 4);
    ok = ok && put(m_level.portals.data(), m_level.portals.size() * sizeof(tBspPortal));
    ok = ok && put(m_level.portalPoints.data(), m_level.portalPoints.size() * sizeof(tVect3));
    ok = ok && put(m_level.leafHulls.data(), m_level.leafHulls.size() * sizeof(tBspLeafHull));
    ok = ok && put(m_level.leafHullLists.data(), m_level.leafHullLists.size() * 2);
    // fclose stands first so that the file is closed even after a failed write, and so that an
    // error while flushing also fails the save.
    ok = std::fclose(file) == 0 && ok;
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, ok ? "done\n" : "could not save portal file !\n");
    return ok ? 1 : 0;
}
