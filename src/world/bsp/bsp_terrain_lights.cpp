/*
 * Adapts a cTerrain to the interface the light engine queries. Each query goes to the terrain
 * itself, and the only thing kept between calls is a scratch buffer of positions.
 */
#include "world/bsp/bsp_terrain_lights.h"

#include "quorblet/terrain.h"

#include <vector>

namespace
{
class cTerrainLights : public cLightTerrain
{
public:
    explicit cTerrainLights(const cTerrain& terrain) : m_terrain(terrain) {}

    int GetDirMap(float x, float z, float& value) const override
    {
        // Without a direction map the result is 0 and value is left as the caller set it.
        if (!m_terrain.CheckDirMap()) return 0;
        value = m_terrain.GetDirMap(x, z);
        return 1;
    }

    // Spots go on the triangles as drawn, unclipped: the light engine fades them by distance itself.
    void GetDrawTrisInBound(const tAABB& box, tVXColor* vertices, int maxVertices, uint16_t* indices,
                            int maxIndices, int& vertexCount, int& indexCount) override
    {
        vertexCount = indexCount = 0;
        if (maxVertices <= 0 || maxIndices <= 0) return;
        // The terrain writes bare positions but the caller wants coloured vertices, so positions
        // go through the scratch buffer first. The indices are written straight into the caller's
        // array.
        m_positions.resize(size_t(maxVertices));
        tTerBuffer gathered{0, maxVertices, 0, maxIndices, m_positions.data(), indices};
        m_terrain.GetDrawTrisInBound(box, gathered, 0);
        for (int v = 0; v < gathered.numVerts; ++v)
            vertices[v] = tVXColor{m_positions[size_t(v)], 0xFFFFFFFFu, 0.0f, 0.0f};
        vertexCount = gathered.numVerts;
        indexCount = gathered.numIndices;
    }

private:
    const cTerrain& m_terrain;
    std::vector<tVect3> m_positions;
};
} // namespace

std::unique_ptr<cLightTerrain> MakeTerrainLights(const cTerrain& terrain)
{
    return std::make_unique<cTerrainLights>(terrain);
}
