// cMeshRenderer: registration, the count of live renderers, the shared default shader, the
// bone-matrix table and the processor-skinning scratch area.
#include "quorblet/mesh_renderer.h"

#include "quorblet/bone_static.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/shader_manager.h"

#include <cstring>

// Holds what all live renderers share: a lazily loaded default shader, one table of skinning
// matrices and one scratch buffer. To skin on the processor, WriteSkinningMatrices fills the table
// from the current pose, then SkinIntoScratch reads it and writes posed vertices to the scratch.
// Both are static, so their contents last until the next mesh is written over them.
QB_REGISTER_MODEL_CLASS(cMeshRenderer, "MeshRenderer", nullptr, 32, 8);

namespace
{
constexpr int SHADER_NOT_ASKED = -2;

// v x the 3x3 part of m, plus its translation when asked.
inline void Transform(const float* v, const m4x4& m, bool translate, float* out)
{
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + (translate ? m.m[3][c] : 0.0f);
}

// The matrix w x a + (1 - w) x b (its upper three rows and translation).
inline void Blend(const m4x4& a, const m4x4& b, float w, m4x4& out)
{
    const float rest = 1.0f - w;
    // Column 3 of out stays unset, which suits Transform, as it reads columns 0 to 2.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = a.m[r][c] * w + b.m[r][c] * rest;
}
} // namespace

int cMeshRenderer::m_nDefaultShader = SHADER_NOT_ASKED;
int cMeshRenderer::m_nLive = 0;
m4x4 cMeshRenderer::m_boneMatrices[MESH_MAX_BONES];
alignas(16) uint8_t cMeshRenderer::m_scratch[MESH_SCRATCH_BYTES];

cMeshRenderer::cMeshRenderer()
{
    ++m_nLive;
}

cMeshRenderer::~cMeshRenderer()
{
    if (--m_nLive > 0) return;
    // The test for 0 or more passes over both markers, -1 for no shader and -2 for not asked.
    if (m_nDefaultShader >= 0 && shaderManager) shaderManager->DeleteShader(m_nDefaultShader);
    // Back to not asked, so that a renderer made later loads the shader again.
    m_nDefaultShader = SHADER_NOT_ASKED;
}

int cMeshRenderer::GetDefaultShader()
{
    // An answer of -1 is also stored, so it is not asked for again while a renderer lives.
    if (m_nDefaultShader == SHADER_NOT_ASKED)
        m_nDefaultShader = shaderManager ? shaderManager->LoadShader("DefaultMESHShader") : -1;
    return m_nDefaultShader;
}

bool cMeshRenderer::IsShown(const cMesh& mesh, tMeshBones bones)
{
    return bones[mesh.GetBone(0)]->IsFlagSet(BONE_VISIBLE);
}

// Entry i belongs to mesh bone i, not to the skeleton's bone number, so vertex links can index the
// table directly.
void cMeshRenderer::WriteSkinningMatrices(const cMesh& mesh, tMeshBones bones)
{
    for (uint16_t i = 0; i < mesh.GetBoneCount(); ++i)
    {
        cBoneStatic* bone = bones[mesh.GetBone(i)];
        Mul4x4(bone->GetInvInitTM(), bone->GetTM(), m_boneMatrices[i]);
    }
}

// The mesh must be a cMeshBlended, and count times the vertex size must fit in MESH_SCRATCH_BYTES.
void cMeshRenderer::SkinIntoScratch(cMesh& mesh, const uint16_t* vertices, unsigned count)
{
    const tVertLink* links = static_cast<cMeshBlended&>(mesh).GetVertLinkBuffer();
    const size_t size = mesh.GetVertSize();
    const uint16_t posOffset = mesh.GetVertPosOffset(), norOffset = mesh.GetVertNorOffset();
    const uint8_t* source = mesh.GetVertBuffer();
    uint8_t* target = m_scratch;
    m4x4 blended;
    for (unsigned k = 0; k < count; ++k, target += size)
    {
        // Records are packed in list order: for vertices {7, 3}, vertex 7 lands in record 0 and
        // vertex 3 in record 1.
        const uint16_t v = vertices ? vertices[k] : static_cast<uint16_t>(k);
        const uint8_t* record = source + v * size;
        // The whole record goes first to carry over the other components; position and normal are
        // then overwritten.
        std::memcpy(target, record, size);
        const tVertLink& link = links[v];
        const m4x4* matrix = &m_boneMatrices[link.bone0];
        // A weight of 1 needs no blend; 0.75 gives three quarters of bone0's matrix and one
        // quarter of bone1's.
        if (link.weight != 1.0f)
        {
            Blend(*matrix, m_boneMatrices[link.bone1], link.weight, blended);
            matrix = &blended;
        }
        Transform(reinterpret_cast<const float*>(record + posOffset), *matrix, true,
                  reinterpret_cast<float*>(target + posOffset));
        // Without translation, as a normal is a direction. The result is not brought back to unit
        // length.
        Transform(reinterpret_cast<const float*>(record + norOffset), *matrix, false,
                  reinterpret_cast<float*>(target + norOffset));
    }
}
