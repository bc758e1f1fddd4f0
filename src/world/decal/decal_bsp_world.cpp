// The level as the decal manager sees it.
#include "quorblet/decal_world.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

namespace
{
// Adapts the level tree to the interface the decal manager works with, mostly by passing calls
// straight on. A surface's material is found through its shader, and is -1 when there is no valid
// shader or no shader manager. The adapter only borrows the tree, so the tree must stay alive
// until SetBsp is called with another world or null.
class cBspDecalWorld final : public cDecalWorld
{
public:
    explicit cBspDecalWorld(cBspTree* world) : m_pWorld(world) {}

    int GetNumLeafs() const override { return m_pWorld->GetNumLeafs(); }
    int GetNumSurfaces() const override { return m_pWorld->GetNumSurfaces(); }
    int GetSurfMaterial(int surface) const override
    {
        const int shader = m_pWorld->GetSurfShader(surface);
        const cShader* record = shader >= 0 && shaderManager ? shaderManager->GetShader(shader) : nullptr;
        return record ? record->GetMaterial() : -1;
    }
    void ProjectDecal(int leaf, int surface, int shader, const tDecalSquare& square,
                      tDecalProjection& out) override
    {
        ProjectDecalOnSurfs(m_pWorld, leaf, surface, shader, square, out);
    }
    void GetSurfaceColor(int surface, const tVect3& point, uint32_t& colour) const override
    {
        m_pWorld->GetSurfaceColor(surface, point, colour);
    }

private:
    cBspTree* m_pWorld;
};
} // namespace

void cWorldDecalManager::SetBsp(cBspTree* world)
{
    // m_pOwnWorld holds the adapter and m_pWorld is a plain pointer to it, so the two must change
    // together. A null world leaves both null, which makes AddDecal return early.
    m_pOwnWorld = world ? std::make_unique<cBspDecalWorld>(world) : nullptr;
    m_pWorld = m_pOwnWorld.get();
}
