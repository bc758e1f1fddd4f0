// cMeshBlendedExt: up to four weighted bones per vertex, their record, posing and linking.
#include "mesh_ext_record.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/model_file.h"

#include "mesh_memory.h"

#include <cstring>

// Two arrays run parallel to the vertices held by the rigid base: four weights per vertex in
// m_pWeights and one word of four bone bytes in m_pBoneIndices. The bytes are positions in the
// mesh's own bone list; m_pBoneLUT turns them into places in the posed bone array.
QB_REGISTER_MODEL_CLASS(cMeshBlendedExt, "MeshBlendedPS2", &MODEL_REPLICATOR(cMeshRigidExt), 32, 8);

int cMeshBlendedExt::m_bUseTrueClipping = 0;

namespace
{
constexpr int EXT_MAX_INFLUENCES = 4;

// Byte k is counted from the low end: in the word 0x00000201, k = 0 gives bone 1 and k = 1 gives
// bone 2.
uint16_t InfluenceBone(uint32_t boneIndices, int k)
{
    return static_cast<uint16_t>((boneIndices >> (8 * k)) & 0xFFu);
}

// Bytes 1 to k of the word name bones while weights 1 to k are all non-zero; byte 0 always does.
template <class Visit> void ForEachLinkedByte(const float* weights, uint32_t boneIndices, Visit&& visit)
{
    visit(InfluenceBone(boneIndices, 0));
    for (int k = 1; k < EXT_MAX_INFLUENCES && weights[k] != 0.0f; ++k)
        visit(InfluenceBone(boneIndices, k));
}

// The factors are in row-vector order: the inverse initial matrix takes a point into the bone's
// space, then the current matrix takes it to where the bone is now.
m4x4 ExtSkinningMatrix(cBoneStatic* bone)
{
    return bone->GetInvInitTM() * bone->GetTM();
}
} // namespace

cMeshBlendedExt::~cMeshBlendedExt()
{
    // A clone holds the same two pointers as its source, so only the source frees them and it has
    // to outlive its clones.
    if (IsClone()) return;
    MeshFree(m_pWeights);
    MeshFree(m_pBoneIndices);
}

void cMeshBlendedExt::CreateGeometry(uint16_t vertCount, uint16_t triCount, bool withColours)
{
    cMeshRigidExt::CreateGeometry(vertCount, triCount, withColours);
    MeshFree(m_pWeights);
    MeshFree(m_pBoneIndices);
    // With zeroed weights a new vertex has no influences and poses to nullVect until its weights
    // are filled in.
    m_pWeights = MeshAllocZeroed<float>(size_t(vertCount) * EXT_MAX_INFLUENCES);
    m_pBoneIndices = MeshAllocZeroed<uint32_t>(vertCount);
}

int cMeshBlendedExt::LoadSkinData(cModelFileLoad* file, tRecord& record) const
{
    const size_t vertCount = record.vertCount;
    // Each vertex takes four floats and one word, 20 bytes, so 100 vertices need 2000. The check
    // comes before the vectors are sized.
    if (file->GetRemaining() < vertCount * (EXT_MAX_INFLUENCES * 4 + 4))
        return RefuseExtMeshRecord("weights past the end of the record", record.vertCount);
    record.weights.resize(vertCount * EXT_MAX_INFLUENCES);
    record.boneIndices.resize(vertCount);
    const int weightCount = static_cast<int>(record.weights.size());
    if ((weightCount && file->Read(record.weights.data(), weightCount) != weightCount) ||
        (vertCount && file->Read(record.boneIndices.data(), int(vertCount)) != int(vertCount)))
        return RefuseExtMeshRecord("weights cut short", record.vertCount);
    const size_t boneCount = record.names.size();
    for (size_t v = 0; v < vertCount; ++v)
    {
        bool valid = true;
        // Only the bytes that the weights bring into use are checked. Those after the first zero
        // weight may hold anything, as posing and link tests stop there too.
        ForEachLinkedByte(&record.weights[v * EXT_MAX_INFLUENCES], record.boneIndices[v],
                          [&](uint16_t bone) { valid = valid && bone < boneCount; });
        if (!valid) return RefuseExtMeshRecord("bone index past the bones", unsigned(v));
    }
    return 1;
}

void cMeshBlendedExt::TakeRecord(tRecord& record)
{
    cMeshRigidExt::TakeRecord(record);
    MeshFree(m_pWeights);
    MeshFree(m_pBoneIndices);
    m_pWeights = MeshAllocZeroed<float>(record.weights.size());
    std::memcpy(m_pWeights, record.weights.data(), record.weights.size() * sizeof(float));
    m_pBoneIndices = MeshAllocZeroed<uint32_t>(record.boneIndices.size());
    std::memcpy(m_pBoneIndices, record.boneIndices.data(), record.boneIndices.size() * sizeof(uint32_t));
}

void cMeshBlendedExt::Save(cModelFileSave* file) const
{
    // True means the compiler was already given the weights and bone words, so nothing may follow.
    // Otherwise all weights go first, then all words, as LoadSkinData reads them.
    if (SaveRecord(file, MESH_EXT_FORMAT_BLENDED, m_pWeights, m_pBoneIndices)) return;
    for (unsigned i = 0; i < m_wVertCount * unsigned(EXT_MAX_INFLUENCES); ++i)
        file->Write(m_pWeights[i]);
    for (uint16_t i = 0; i < m_wVertCount; ++i)
        file->Write(m_pBoneIndices[i]);
}

void cMeshBlendedExt::CreateMeshRenderer()
{
    cMeshRigidExt::CreateMeshRenderer();
    const int bip = m_pBoneSkel ? m_pBoneSkel->GetBoneIndex("Bip") : -1;
    // Without a skeleton or a bone of that name the index falls back to 0, so it is never
    // negative.
    m_nBipBone = bip < 0 ? 0 : bip;
}

cMesh* cMeshBlendedExt::Clone(cModelLOD* lod)
{
    auto* clone = static_cast<cMeshBlendedExt*>(cMeshRigidExt::Clone(lod));
    if (!clone) return nullptr;
    clone->m_pWeights = m_pWeights;
    clone->m_pBoneIndices = m_pBoneIndices;
    clone->m_nBipBone = m_nBipBone;
    return clone;
}

int cMeshBlendedExt::GetInfluenceCount(uint16_t vertex) const
{
    // Non-zero weights must be packed at the front: 0.5, 0, 0.5, 0 counts as 1 and the third
    // weight is ignored.
    const float* weights = m_pWeights + size_t(vertex) * EXT_MAX_INFLUENCES;
    int count = 0;
    while (count < EXT_MAX_INFLUENCES && weights[count] != 0.0f)
        ++count;
    return count;
}

tVect3 cMeshBlendedExt::SumInfluences(tMeshBones bones, uint16_t vertex, bool normal) const
{
    const float* weights = m_pWeights + size_t(vertex) * EXT_MAX_INFLUENCES;
    tVect3 sum = nullVect;
    for (int k = 0; k < GetInfluenceCount(vertex); ++k)
    {
        // Each influence poses the stored vertex in full and adds its weighted share: x of 4 and 8
        // with weights 0.75 and 0.25 gives 5. The sum is not rescaled, so a blended normal can be
        // shorter than its source.
        const m4x4 skin = ExtSkinningMatrix(bones[m_pBoneLUT[InfluenceBone(m_pBoneIndices[vertex], k)]]);
        tVect3 moved;
        if (normal)
            VectRot4x4(m_pNormals[vertex], skin, moved);
        else
            moved = m_pPositions[vertex] * skin;
        sum += moved * weights[k];
    }
    return sum;
}

tVect3 cMeshBlendedExt::GetVertPos(tMeshBones bones, uint16_t vertex)
{
    return SumInfluences(bones, vertex, false);
}

tVect3 cMeshBlendedExt::GetVertNor(tMeshBones bones, uint16_t vertex)
{
    return SumInfluences(bones, vertex, true);
}

int cMeshBlendedExt::IsVertLinked(uint16_t vertex, uint16_t bone)
{
    // The bone is compared as a position in the mesh's bone list, without m_pBoneLUT.
    bool linked = false;
    ForEachLinkedByte(m_pWeights + size_t(vertex) * EXT_MAX_INFLUENCES, m_pBoneIndices[vertex],
                      [&](uint16_t b) { linked = linked || b == bone; });
    return linked;
}

int cMeshBlendedExt::IsTriLinked(uint16_t i0, uint16_t i1, uint16_t i2, uint16_t bone)
{
    return IsVertLinked(i0, bone) || IsVertLinked(i1, bone) || IsVertLinked(i2, bone);
}
