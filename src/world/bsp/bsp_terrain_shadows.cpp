// The terrain's drawn triangles handed to the projected shadows unchanged: the shadows fall on what
// the player sees, the level-of-detail mesh, not the full-resolution surface.
#include "world/bsp/bsp_terrain_shadows.h"

#include "quorblet/terrain.h"

namespace
{
class cTerrainShadowReceiver : public cShadowReceiver
{
public:
    explicit cTerrainShadowReceiver(const cTerrain& terrain) : m_terrain(terrain) {}

    int GetDrawTrisInBound(const tAABB& box, tTerBuffer& out, int clip) override
    {
        return m_terrain.GetDrawTrisInBound(box, out, clip);
    }
    int GetDrawTrisInVolume(const tAABB& box, const _tPlane* planes, int planeCount, tTerBuffer& out,
                            int clip) override
    {
        return m_terrain.GetDrawTrisInVolume(box, planes, planeCount, out, clip);
    }

private:
    const cTerrain& m_terrain;
};
} // namespace

std::unique_ptr<cShadowReceiver> MakeTerrainShadowReceiver(const cTerrain& terrain)
{
    return std::make_unique<cTerrainShadowReceiver>(terrain);
}
