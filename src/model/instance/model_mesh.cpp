// cModelMesh: registration, lifetime, creation from a definition, tags, parts, lights and the
// small accessors.
#include "quorblet/model_mesh.h"

#include "quorblet/bone_light.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/mesh.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_part.h"
#include "quorblet/model_skin.h"

#include <cstring>

// Builds a mesh instance by cloning the skeleton and parts of its definition, takes it down again
// in a fixed order and answers queries about it. Bones and BoneCount give null and 0 when there is
// no skeleton, so loops over the bones do not run and index checks fail. Lights are listed by the
// definition but fetched from the instance's own bones. Shaders come from the makeup where it has
// one for the mesh, otherwise from the mesh itself.
QB_REGISTER_MODEL_CLASS(cModelMesh, "ModelMesh", &MODEL_REPLICATOR(cBoneStatic), 32, 8);

float cModelMesh::g_fShadowLod = 1.0f;
float cModelMesh::g_fDecalDistanceSquared = 400.0f;

cModelMesh::cModelMesh()
{
    SetFlag(BONE_TM_CHANGED);
}

cModelMesh::~cModelMesh()
{
    // Leaving the host first removes this mesh from the host's m_attached, which would otherwise
    // keep a dangling pointer.
    if (cModelMesh* host = FindHost(this)) host->DettachModel(this);
    // Attached models hang below bones that go with the skeleton.
    for (cModel* model : m_attached)
        model->UnlinkFromParent();
    m_attached.clear();
    // The manager may be gone already, or the model removed by other means, so both are checked
    // before removal.
    if (m_p1stPerson && modelManager && modelManager->IsModelValid(m_p1stPerson))
        modelManager->RemoveModel(m_p1stPerson, 0);
    m_p1stPerson = nullptr;
    ReleaseSkin();
    ClearDecals();
    DestroyRagdoll();
    // Parts point at bones of the skeleton: they go first.
    for (cModelPart* part : m_parts)
        part->Destroy();
    m_parts.clear();
    if (m_pSkeleton)
    {
        m_pSkeleton->Destroy();
        m_pSkeleton = nullptr;
    }
}

// Only a cloned skin belongs to this mesh and is destroyed; for any other just the pointer is
// dropped.
void cModelMesh::ReleaseSkin()
{
    if (m_pSkin && m_pSkin->IsAClone()) cModelSkin::Destroy(m_pSkin);
    m_pSkin = nullptr;
}

// Meant for a fresh mesh: it appends to m_parts and overwrites m_pSkeleton without releasing
// earlier ones. The skeleton is cloned first because the parts point at its bones and the masks
// are filled from them.
void cModelMesh::Create(cModelDef* def, unsigned flags)
{
    m_pDef = def;
    SetName(def->GetName());
    if (def->GetBoneSkel()) m_pSkeleton = def->GetBoneSkel()->Clone(this);
    // A part whose clone is null is left out, so later parts then have lower indices than in the
    // definition.
    for (int i = 0; i < def->GetPartCount(); ++i)
        if (cModelPart* part = def->GetPart(i)->Clone(this)) m_parts.push_back(part);
    CloneRagdoll(flags);
    m_offspring.SetAll(1);
    m_updateMask.SetAll(0);
    m_drawMask.SetAll(0);
    m_boundMask.SetAll(0);
    for (int i = 0; i < BoneCount(); ++i)
    {
        // Bit i stands for bone i: a bone that requests update and bound sets its bit in those two
        // masks and stays clear in m_drawMask.
        const unsigned request = Bones()[i]->GetRequestMask();
        if (request & BONE_REQUEST_UPDATE) m_updateMask.Set(i);
        if (request & BONE_REQUEST_DRAW) m_drawMask.Set(i);
        if (request & BONE_REQUEST_BOUND) m_boundMask.Set(i);
    }
}

cBoneStatic* const* cModelMesh::Bones() const
{
    return m_pSkeleton ? m_pSkeleton->GetBoneArray() : nullptr;
}

int cModelMesh::BoneCount() const
{
    return m_pSkeleton ? static_cast<int>(m_pSkeleton->GetBoneCount()) : 0;
}

void cModelMesh::SetScaleRel(const tVect3& scale)
{
    // An unchanged scale stops here, so the base class is not called for it.
    if (scale == m_vScaleRel) return;
    cModel::SetScaleRel(scale);
}

int cModelMesh::GetBlend()
{
    return m_pMakeup ? static_cast<int>(m_pMakeup->GetBlend()) : 0;
}

// Alpha sits in the top byte but comes last in tColor: 0x80FF0000 gives 1, 0, 0 and alpha 128/255,
// about 0.502.
void cModelMesh::SetColor(uint32_t argb)
{
    constexpr float kModelMeshByteScale = 1.0f / 255.0f;
    const tColor colour{static_cast<float>((argb >> 16) & 0xFF) * kModelMeshByteScale,
                        static_cast<float>((argb >> 8) & 0xFF) * kModelMeshByteScale,
                        static_cast<float>(argb & 0xFF) * kModelMeshByteScale,
                        static_cast<float>(argb >> 24) * kModelMeshByteScale};
    SetColor(colour);
}

cBoneStatic* cModelMesh::GetTag(int index)
{
    return index >= 0 && index < BoneCount() ? Bones()[index] : nullptr;
}

int cModelMesh::GetTagIndex(const char* name)
{
    return m_pSkeleton ? m_pSkeleton->GetBoneIndex(name) : -1;
}

int cModelMesh::GetTagCount()
{
    return BoneCount();
}

cModelPart* cModelMesh::GetPart(int index)
{
    return index >= 0 && index < static_cast<int>(m_parts.size()) ? m_parts[static_cast<size_t>(index)]
                                                                  : nullptr;
}

void cModelMesh::SetFlagRec(uint16_t bits)
{
    for (int i = 0; i < BoneCount(); ++i)
        Bones()[i]->SetFlag(bits);
}

void cModelMesh::ResetFlagRec(uint16_t bits)
{
    for (int i = 0; i < BoneCount(); ++i)
        Bones()[i]->ResetFlag(bits);
}

int cModelMesh::GetLightCount() const
{
    return m_pDef ? m_pDef->GetLightCount() : 0;
}

// Here n counts the definition's lights, while the index found for it is a bone index.
cBoneLight* cModelMesh::GetLight(int n) const
{
    if (n < 0 || n >= GetLightCount()) return nullptr;
    const int index = m_pDef->GetLightIndex(n);
    // Without a skeleton BoneCount is 0, so this also keeps a null bone array from being indexed.
    if (index >= BoneCount()) return nullptr;
    cBoneStatic* bone = Bones()[index];
    return bone->IsKindOf(MODEL_REPLICATOR(cBoneLight)) ? static_cast<cBoneLight*>(bone) : nullptr;
}

// Returns the light's number n, not its bone index; the first match wins, and a null name gives
// -1.
int cModelMesh::GetLightIndex(const char* name)
{
    for (int n = 0; name && n < GetLightCount(); ++n)
    {
        const cBoneLight* light = GetLight(n);
        if (light && light->GetName() && std::strcmp(light->GetName(), name) == 0) return n;
    }
    return -1;
}

// Returns the first mesh of that detail level whose bone list contains the named bone, even if
// other meshes use it too.
cMesh* cModelMesh::GetMesh(const char* bone, int lodIndex)
{
    if (!m_pSkin || !bone || lodIndex < 0 || lodIndex >= m_pSkin->GetLODCount()) return nullptr;
    const int index = GetTagIndex(bone);
    if (index < 0) return nullptr;
    const cModelLOD* lod = m_pSkin->GetLOD(lodIndex);
    for (uint16_t m = 0; m < lod->GetMeshCount(); ++m)
    {
        cMesh* mesh = lod->GetMesh(m);
        // The mesh test in the condition skips empty slots.
        for (uint16_t b = 0; mesh && b < mesh->GetBoneCount(); ++b)
            if (mesh->GetBone(b) == index) return mesh;
    }
    return nullptr;
}

// Matches anywhere in the model's name, with case counting: "man" is found in "woman".
bool cModelMesh::HasAnimPak(const char* text) const
{
    return text && GetName() && std::strstr(GetName(), text);
}

// Gives -1 when the makeup has no entry for the mesh's slot, so shader 0 remains a valid answer.
// GetMeshShader relies on this to choose the mesh's default.
int cModelMesh::GetStrokeShader(const cModelMakeup* makeup, const cMesh* mesh)
{
    const uint16_t slot = mesh->GetShaderIndex();
    if (!makeup || slot == MESH_NO_SHADER || slot >= makeup->GetShaderCount()) return -1;
    return makeup->GetShader(slot);
}

int cModelMesh::GetMeshShader(const cMesh* mesh) const
{
    const int stroke = GetStrokeShader(m_pMakeup, mesh);
    return stroke != -1 ? stroke : mesh->GetDefaultShader();
}

// Uses the same slot tests as GetStrokeShader, but a missing entry means blend 0.
unsigned cModelMesh::GetMeshBlend(const cMesh* mesh) const
{
    const uint16_t slot = mesh->GetShaderIndex();
    if (!m_pMakeup || slot == MESH_NO_SHADER || slot >= m_pMakeup->GetShaderCount()) return 0;
    return m_pMakeup->GetBlend(slot);
}
