// Texture-coordinate optimisation of extended meshes: the target hardware wants small texture
// coordinates, so each patch of triangles connected through shared vertices is moved by whole
// numbers towards 0. The patches are found with a union of vertices over the triangles, which
// gives the same sets as growing each patch from its first triangle until nothing joins.
#include "quorblet/mesh_ext.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
// Vertices joined by the triangles that share them.
class cVertexPatches
{
public:
    explicit cVertexPatches(uint16_t vertCount) : m_parent(vertCount)
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }

    uint16_t Root(uint16_t vertex)
    {
        while (m_parent[vertex] != vertex)
            vertex = m_parent[vertex] = m_parent[m_parent[vertex]];
        return vertex;
    }
    void Join(uint16_t a, uint16_t b) { m_parent[Root(a)] = Root(b); }

private:
    std::vector<uint16_t> m_parent;
};

struct tTexPatch
{
    float minU = 1e10f, minV = 1e10f, maxU = -1e10f, maxV = -1e10f;
    std::vector<uint16_t> vertices;
};

void LogWidePatch(float u0, float v0, const tTexPatch& patch, const tVect2& limit)
{
    const char* rule = "=============================================================\n";
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Tex patch: (%g,%g) - (%g,%g) = %g, %g\n", u0, v0, patch.maxU,
                            patch.maxV, patch.maxU - u0, patch.maxV - v0);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "%s", rule);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Warning: Texture square too big (%g, %g)!\n", limit.x, limit.y);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "%s", rule);
}

// The patches in the order of their first triangles, each with its used vertices once.
std::vector<tTexPatch> FindTexPatches(const uint16_t* indices, unsigned triCount, uint16_t vertCount,
                                      const tVect2* texCoords)
{
    cVertexPatches joined(vertCount);
    for (unsigned t = 0; t < triCount; ++t)
    {
        joined.Join(indices[3 * t], indices[3 * t + 1]);
        joined.Join(indices[3 * t], indices[3 * t + 2]);
    }
    std::vector<int> patchOfRoot(vertCount, -1);
    std::vector<bool> seen(vertCount, false);
    std::vector<tTexPatch> patches;
    for (unsigned i = 0; i < 3 * triCount; ++i)
    {
        const uint16_t vertex = indices[i];
        int& patch = patchOfRoot[joined.Root(vertex)];
        if (patch < 0)
        {
            patch = static_cast<int>(patches.size());
            patches.emplace_back();
        }
        if (seen[vertex]) continue;
        seen[vertex] = true;
        tTexPatch& p = patches[patch];
        p.vertices.push_back(vertex);
        p.minU = std::min(p.minU, texCoords[vertex].x), p.maxU = std::max(p.maxU, texCoords[vertex].x);
        p.minV = std::min(p.minV, texCoords[vertex].y), p.maxV = std::max(p.maxV, texCoords[vertex].y);
    }
    return patches;
}
} // namespace

void cMeshRigidExt::OptimizeTexCoords(const tVect2& limit)
{
    if (!m_pTexCoords || !m_pIndBuffer) return;
    for (const tTexPatch& patch : FindTexPatches(m_pIndBuffer, GetIndCount() / 3, m_wVertCount, m_pTexCoords))
    {
        const float u0 = std::trunc(patch.minU), v0 = std::trunc(patch.minV);
        if (std::fabs(patch.maxU - u0) > limit.x || std::fabs(patch.maxV - v0) > limit.y)
            LogWidePatch(u0, v0, patch, limit);
        const float du = std::trunc((patch.maxU + u0) * 0.5f), dv = std::trunc((patch.maxV + v0) * 0.5f);
        if (du == 0.0f && dv == 0.0f) continue;
        for (uint16_t vertex : patch.vertices)
        {
            m_pTexCoords[vertex].x -= du;
            m_pTexCoords[vertex].y -= dv;
        }
    }
}

void OptimizeExtMeshTexCoords(cMesh& mesh)
{
    if (!mesh.IsKindOf(MODEL_REPLICATOR(cMeshRigidExt))) return;
    static_cast<cMeshRigidExt&>(mesh).OptimizeTexCoords(tVect2{16.0f, 16.0f});
}
