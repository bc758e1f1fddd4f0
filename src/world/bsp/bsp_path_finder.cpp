// The level's path finder: the area path finder made from the area path data the map carries
// (chunk 18) or, in a map without them, the grid path finder made from its node graph (chunk 11)
// with the graph's component labels (chunk 14).
#include "quorblet/area_path_finder.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/log_channels.h"
#include "quorblet/path_grid.h"

#include <memory>

namespace
{
// Reads a kept chunk's body through a file of its bytes; the result of read.
template <class Read> int ReadBody(const std::vector<uint8_t>& body, Read read)
{
    // A kept chunk is never empty (zero-sized chunks are skipped); the file only reads the body.
    cMemFile* file = cMemFile::Create(0);
    file->Open(const_cast<uint8_t*>(body.data()), static_cast<int64_t>(body.size()));
    const int result = read(file);
    file->Destroy();
    return result;
}
} // namespace

void cBspTree::CreatePathFinder()
{
    m_pathFinder.reset();
    if (const std::vector<uint8_t>* area = KeptChunk(CHUNK_NEWPATHGRID))
    {
        auto finder = std::make_unique<cAreaPathFinder>();
        if (ReadBody(*area, [&](cFile* file) { return finder->Load(file); }))
            m_pathFinder = std::move(finder);
        else
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "WARNING: failed loading new pathgrid !\n");
        return;
    }
    const std::vector<uint8_t>* graph = KeptChunk(CHUNK_PATH);
    if (!graph) return;
    auto grid = std::make_unique<cPathGrid>();
    grid->SetBSP(this);
    if (!ReadBody(*graph, [&](cFile* file) { return grid->Load(file); })) return;
    const std::vector<uint8_t>* labels = KeptChunk(CHUNK_PATHEXTRA);
    if (labels && !ReadBody(*labels, [&](cFile* file) { return grid->LoadExtra(file); }))
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "WARNING: path extra cut short; sectors unlabelled\n");
    m_pathFinder = std::move(grid);
}
