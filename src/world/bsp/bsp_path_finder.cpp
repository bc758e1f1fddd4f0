// The level's path finder: the area path finder made from the area path data the map carries.
#include "quorblet/area_path_finder.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/log_channels.h"

void cBspTree::CreatePathFinder()
{
    m_pathFinder.reset();
    for (const auto& [id, body] : m_level.keptChunks)
    {
        if (id != CHUNK_NEWPATHGRID) continue;
        auto finder = std::make_unique<cAreaPathFinder>();
        // A kept chunk is never empty (zero-sized chunks are skipped); the file only reads the body.
        cMemFile* file = cMemFile::Create(0);
        file->Open(const_cast<uint8_t*>(body.data()), static_cast<int64_t>(body.size()));
        const int loaded = finder->Load(file);
        file->Destroy();
        if (loaded)
            m_pathFinder = std::move(finder);
        else
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "WARNING: failed loading new pathgrid !\n");
        return;
    }
}
