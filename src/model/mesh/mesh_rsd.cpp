// cMeshRSD: the record, the bone table from the geometry, the draw data and the draws, rays and
// the creation from a data-item mesh node.
#include "quorblet/mesh_rsd.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"

#include "mesh_memory.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

// Puts a geometry object obtained from rsdManager behind the mesh interface. Load or Create
// installs the geometry, and InitBoneLUT then maps its bones by name to those of the skeleton.
// Draws and ray tests go through WithDrawData, whose callbacks hand the geometry the matrices,
// offsets and bone mask that PrepareDrawData lays out. A clone shares the geometry of its source,
// which alone gives it back to the manager.
QB_REGISTER_MODEL_CLASS(cMeshRSD, "MeshRSD", &MODEL_REPLICATOR(cMesh), 32, 8);

cMeshRSD* cMeshRSD::m_pDbgMeshPtr = nullptr;

namespace
{
// Stands in for the transforms of bones the skeleton lacks.
m4x4 g_rsdMissingBoneTM = i4x4;

int RefuseRSDMesh(const char* what, unsigned value)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "RSD mesh refused: %s (%u)\n", what, value);
    return 0;
}

// The node's "shader", or that of its first "mesh" node: the geometry is built from the meshes
// below the node.
const char* MeshShaderName(const cDataItemNode* node)
{
    if (!node) return nullptr;
    if (const char* own = DataItemText(node->Get("shader"), 0, 0)) return own;
    const cDataItem* mesh = node->Get("mesh");
    if (!mesh || mesh->GetType() != cDataItem::NODE) return nullptr;
    return DataItemText(static_cast<const cDataItemNode*>(mesh)->Get("shader"), 0, 0);
}

cRSDGeometry* InstanceGeometry(const char* className)
{
    if (!rsdManager) return nullptr;
    cRSD* rsd = rsdManager->InstanceStreamData(className);
    auto* geometry = dynamic_cast<cRSDGeometry*>(rsd);
    // An instance that is not a geometry goes back to the manager, as the caller gets null and
    // could not release it.
    if (rsd && !geometry) rsdManager->DeleteStreamData(rsd);
    return geometry;
}
} // namespace

cMeshRSD::~cMeshRSD()
{
    DeleteGeometry();
}

void cMeshRSD::DeleteGeometry()
{
    // The clone test keeps a shared geometry from being given back twice.
    if (m_pGeometry && !IsClone() && rsdManager) rsdManager->DeleteStreamData(m_pGeometry);
    m_pGeometry = nullptr;
}

int cMeshRSD::Load(cModelFileLoad* file)
{
    if (!cMesh::Load(file)) return 0;
    char className[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(className) || !className[0])
        return RefuseRSDMesh("geometry class name empty or cut short", 0);
    cRSDGeometry* geometry = InstanceGeometry(className);
    if (!geometry) return RefuseRSDMesh("geometry class unknown", 0);
    // The bone count is read only after a good load. A refused geometry is released here, and the
    // mesh keeps the one it had.
    if (!geometry->Load(file) || geometry->GetNumBones() > MESH_MAX_BONES)
    {
        rsdManager->DeleteStreamData(geometry);
        return RefuseRSDMesh("geometry block bad or of more than 64 bones", 0);
    }
    // The old geometry goes only once the new one is accepted. The bone table is not built here;
    // that is left to InitBoneLUT.
    DeleteGeometry();
    m_pGeometry = geometry;
    return 1;
}

void cMeshRSD::Save(cModelFileSave* file) const
{
    cMesh::Save(file);
    // The class name comes before the block, because Load needs it to make the object that reads
    // the rest.
    file->WriteString(m_pGeometry ? m_pGeometry->GetName() : "");
    if (m_pGeometry) m_pGeometry->Save(file);
}

// Rebuilds the table in the geometry's bone order, so it has to run again when the geometry or the
// skeleton changes. A clone's table is left alone and reported as success.
int cMeshRSD::InitBoneLUT()
{
    if (IsClone()) return 1;
    MeshFree(m_pBoneLUT);
    // Zeroed before the checks, so that after a refusal HasBone answers false for each bone.
    m_wBoneCount = 0;
    if (!m_pGeometry) return 1;
    const uint16_t count = m_pGeometry->GetNumBones();
    if (count > MESH_MAX_BONES) return RefuseRSDMesh("geometry of more than 64 bones", count);
    m_pBoneLUT = MeshAllocZeroed<uint16_t>(count);
    m_wBoneCount = count;
    for (uint16_t i = 0; i < count; ++i)
    {
        const int index = m_pBoneSkel ? m_pBoneSkel->GetBoneIndex(m_pGeometry->GetBoneName(i)) : -1;
        // A bone the skeleton lacks keeps its place with a marker. Leaving it out would shift the
        // later entries away from the geometry's numbering.
        m_pBoneLUT[i] = index < 0 ? MESH_NO_BONE : static_cast<uint16_t>(index);
    }
    return 1;
}

// Tells whether the table entry may be used to index the bones. Without a skeleton to compare
// with, any entry but MESH_NO_BONE counts.
bool cMeshRSD::HasBone(uint16_t meshBone) const
{
    if (meshBone >= m_wBoneCount || !m_pBoneLUT || m_pBoneLUT[meshBone] == MESH_NO_BONE) return false;
    return !m_pBoneSkel || m_pBoneLUT[meshBone] < m_pBoneSkel->GetBoneCount();
}

void cMeshRSD::PrepareDrawData(tMeshBones bones, tMeshRSDDrawData& data)
{
    data.mask[0] = data.mask[1] = 0;
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        if (!HasBone(i))
        {
            // Missing bones get the identity for both matrices and no bit in the mask.
            data.matrices[i] = data.offsets[i] = &g_rsdMissingBoneTM;
            continue;
        }
        cBoneStatic* bone = bones[m_pBoneLUT[i]];
        // The geometry takes the arrays as writable; it only reads them.
        data.matrices[i] = const_cast<m4x4*>(&bone->GetTM());
        data.offsets[i] = const_cast<m4x4*>(&bone->GetInvInitTM());
        // The mask holds 32 bones to a word: bone 37 sets bit 5 of mask[1].
        if (bone->GetFlags() & 1u) data.mask[i / 32] |= 1u << (i % 32);
    }
}

const m4x4& cMeshRSD::BoneZeroTM(tMeshBones bones) const
{
    return HasBone(0) ? bones[m_pBoneLUT[0]]->GetTM() : g_rsdMissingBoneTM;
}

int cMeshRSD::Point2Point(const tVect3& from, const tVect3& to, tMeshBones bones)
{
    int result = 0;
    WithDrawData(bones, [&](tMeshRSDDrawData& d)
                 { result = m_pGeometry->Point2Point(from, to, d.matrices, d.offsets, d.mask); });
    return result;
}

// The ray comes in the space of mesh bone 0, is posed for the geometry, and the hit is brought
// back through the inverse. On a miss, point and normal are left untouched.
int cMeshRSD::RayHit(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal, tMeshBones bones)
{
    const m4x4& world = BoneZeroTM(bones);
    tVect3 hit, hitNormal;
    int result = 0;
    WithDrawData(bones,
                 [&](tMeshRSDDrawData& d) {
                     result = m_pGeometry->RayHit(from * world, to * world, hit, hitNormal, d.matrices,
                                                  d.offsets, d.mask);
                 });
    if (!result) return 0;
    const m4x4 inverse = InvMat(world);
    point = hit * inverse;
    VectRot4x4(hitNormal, inverse, normal);
    return 1;
}

// Widens the bones' initial bounds to hold the geometry's. Since the existing box is merged,
// several meshes on one bone add up.
void cMeshRSD::UpdateBoundingBoxes(tMeshBones bones)
{
    if (!m_pGeometry) return;
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        const tAABB* bound = m_pGeometry->GetBoneBound(i);
        if (!bound || !HasBone(i)) continue;
        cBoneStatic* bone = bones[m_pBoneLUT[i]];
        tAABB box;
        bone->GetInitBound(box);
        // A degenerate box is replaced, as merging would stretch the result to its corners: one at
        // 0 merged with a bound from 2 to 3 would give 0 to 3.
        if (IsBoxDegenerate(box))
            box = *bound;
        else
            for (int axis = 0; axis < 3; ++axis)
            {
                box.min[axis] = std::min(box.min[axis], bound->min[axis]);
                box.max[axis] = std::max(box.max[axis], bound->max[axis]);
            }
        bone->SetInitBound(box);
    }
}

int cMeshRSD::GetDefaultShader() const
{
    return m_pGeometry ? m_pGeometry->GetDefaultShader() : -1;
}

int cMeshRSD::SlotShader() const
{
    return m_pShaderSlots && m_wShaderIndex != MESH_NO_SHADER ? m_pShaderSlots->GetShader(m_wShaderIndex)
                                                              : -1;
}

// The slot's shader wins over the geometry's default. The result can still be -1, and the shadow
// draws then do nothing.
int cMeshRSD::FindMeshShader() const
{
    const int shader = SlotShader();
    return shader != -1 ? shader : GetDefaultShader();
}

void cMeshRSD::Draw(int shader, tMeshBones bones)
{
    // Shader 0 stands for the shadow map pass, which is drawn with the mesh's own shader instead
    // of the one passed in.
    if (shader == 0)
    {
        DrawInShadowMap(bones);
        return;
    }
    WithDrawData(bones,
                 [&](tMeshRSDDrawData& d) { m_pGeometry->Draw(shader, d.matrices, d.offsets, d.mask); });
}

void cMeshRSD::DrawInShadowMap(tMeshBones bones)
{
    const int shader = FindMeshShader();
    if (shader == -1) return;
    WithDrawData(bones, [&](tMeshRSDDrawData& d)
                 { m_pGeometry->DrawInShadowMap(shader, d.matrices, d.offsets, d.mask); });
}

void cMeshRSD::DrawShadowed(int shader, tMeshBones bones, const m4x4& light, float strength)
{
    if (!(m_wFlags & MESH_FLAG_SHADOW)) return;
    const int meshShader = FindMeshShader();
    if (meshShader == -1) return;
    m4x4 projection = light;
    WithDrawData(bones,
                 [&](tMeshRSDDrawData& d) {
                     // Two shaders go in: the mesh's own first, and that of the shadow pass after
                     // the mask.
                     m_pGeometry->DrawShadowed(meshShader, d.matrices, d.offsets, d.mask, shader, projection,
                                               strength);
                 });
}

void cMeshRSD::SetParam(const char* name, const char* value)
{
    // The name is matched without regard to case; other parameters go to the base class.
    if (strcasecmp(name, "mipmap_bias") != 0)
    {
        cMesh::SetParam(name, value);
        return;
    }
    if (!m_pGeometry)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "RSDGeometry must be created first!\n");
        QB_ASSERT(m_pGeometry != nullptr);
        return;
    }
    // A null value counts as 0, and atof also gives 0 for text that is not a number.
    m_pGeometry->SetMipMapBias(static_cast<float>(std::atof(value ? value : "0")));
}

// The clone points at the source's geometry, so the source has to outlive it.
cMesh* cMeshRSD::Clone(cModelLOD* lod)
{
    auto* clone = static_cast<cMeshRSD*>(cMesh::Clone(lod));
    if (!clone) return nullptr;
    // Shared, not owned: the source gives the geometry back.
    clone->m_pGeometry = m_pGeometry;
    clone->m_pShaderSlots = m_pShaderSlots;
    clone->m_wFlags = m_wFlags;
    return clone;
}

// The shader slots and the skeleton must be set beforehand: without slots the shader name is
// passed over, and the skeleton is used to build the geometry and the bone table.
int cMeshRSD::Create(const char* geometryClass, cDataItemNode* node)
{
    const char* shaderName = MeshShaderName(node);
    if (shaderName && m_pShaderSlots) m_wShaderIndex = m_pShaderSlots->FindOrAddShader(shaderName);
    cRSDGeometry* geometry = InstanceGeometry(geometryClass);
    if (!geometry)
    {
        QB_FATAL(MESHMAN_CHANNEL, "RSD geometry type(%s) not supported!\n", geometryClass);
        return 0;
    }
    if (!node || !geometry->Instance(node, m_pBoneSkel))
    {
        rsdManager->DeleteStreamData(geometry);
        QB_FATAL(MESHMAN_CHANNEL, "Error compiling model! Check input geometry.\n");
        return 0;
    }
    // Checked before DeleteGeometry, so a refusal leaves the previous geometry in place.
    if (const uint16_t bones = geometry->GetNumBones(); bones > MESH_MAX_BONES)
    {
        rsdManager->DeleteStreamData(geometry);
        return RefuseRSDMesh("geometry of more than 64 bones", bones);
    }
    DeleteGeometry();
    m_pGeometry = geometry;
    return InitBoneLUT();
}
