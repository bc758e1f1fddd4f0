// The level's grass: made from the grass chunk the map carries, on the level's terrain.
#include "quorblet/bsp_tree.h"
#include "quorblet/terrain.h"
#include "quorblet/terrain_grass.h"

void cBspTree::CreateGrass()
{
    m_grass.reset();
    const std::vector<uint8_t>* body = KeptChunk(CHUNK_TERRAIN_GRASS);
    if (!body || !m_terrain) return;
    auto grass = std::make_unique<cTerrainGrass>();
    grass->SetMap(m_terrain.get());
    if (grass->Load(body->data(), body->size())) m_grass = std::move(grass);
}
