// Handing an extended mesh to the installed strip compiler, with the makeup of its skin.
#include "quorblet/mesh_ext.h"

#include "quorblet/bone_static.h"
#include "quorblet/debug_system.h"

namespace
{
tMeshExtMakeupSource g_makeupSource = nullptr;
} // namespace

void SetMeshExtMakeupSource(tMeshExtMakeupSource source)
{
    // Null is allowed: Compile then hands over no makeup entries.
    g_makeupSource = source;
}

// Gathers the mesh into one description and passes it to the installed compiler, which gets the
// file to write to. The arrays are lent by pointer, so they must stay unchanged during the call;
// rigid meshes pass null weights and bone words.
void cMeshRigidExt::Compile(FILE* file, int format, const float* weights, const uint32_t* boneIndices) const
{
    QB_ASSERT(m_pfnCompiler != NULL);
    if (!m_pfnCompiler) return;
    cMeshCompileData data;
    data.triCount = static_cast<int>(GetIndCount() / 3);
    data.vertCount = m_wVertCount;
    data.boneCount = m_wBoneCount;
    data.positions = m_pPositions;
    data.normals = m_pNormals;
    data.colours = m_pColours;
    data.texCoords = m_pTexCoords;
    data.weights = weights;
    data.boneIndices = boneIndices;
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        cBoneStatic* bone = SkeletonBone(i);
        // An unresolved bone still gets a matrix, the identity, so that entry i keeps belonging to
        // bone i.
        data.boneInvInitTMs.push_back(bone ? bone->GetInvInitTM() : i4x4);
    }
    data.indices = m_pIndBuffer;
    if (m_pTriShaders) data.triShaders.assign(m_pTriShaders, m_pTriShaders + data.triCount);
    const void* const* entries = nullptr;
    const int entryCount = g_makeupSource ? g_makeupSource(*this, &entries) : 0;
    m_pfnCompiler(format, data, entries, entries ? entryCount : 0, m_wStripMethod, m_wMeshFormat, file);
}
