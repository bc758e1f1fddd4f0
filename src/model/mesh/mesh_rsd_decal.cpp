// cMeshRSDDecal: the decal mesh of an RSD mesh, whose decal geometry comes from the source
// geometry, and the placing of a decal style on it.
#include "quorblet/mesh_rsd.h"

#include "quorblet/random.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"

#include "mesh_memory.h"

#include <cmath>
#include <cstring>

// Makes and fills the decal mesh of an RSD mesh. CreateDecalMesh copies the links and bone table
// of the source mesh, and CreateGeometry asks the source geometry for a matching decal geometry.
// AddDecal then turns a point and normal given in the space of mesh bone 0 into a posed frame, a
// box and texture coordinates, and leaves the cutting to that geometry.
QB_REGISTER_MODEL_CLASS(cMeshRSDDecal, "MeshRSDDecal", &MODEL_REPLICATOR(cMeshRSD), 32, 8);

namespace
{
constexpr float RSD_DECAL_DEG_TO_RAD = 3.14159265358979f / 180.0f;

// The decal's frame at the point: axes from the normal, turned at random when the style asks,
// moved back a quarter of the size along the normal axis.
m4x4 RSDDecalFrame(const tDecalStyle& style, const tVect3& point, const tVect3& normal, float size)
{
    m4x4 frame;
    Dir2Mat(normal, frame);
    if (style.randomRotation)
    {
        const float angle = static_cast<float>(Rand() % 360) * RSD_DECAL_DEG_TO_RAD;
        const float c = std::cos(angle), s = std::sin(angle);
        // Multiplied from the left, the turn spins the first two axes about the third, which stays
        // put. At 90 degrees row 0 becomes the old row 1, and row 1 the negated old row 0.
        frame = m4x4{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} * frame;
    }
    frame.SetRow(3, point - frame.Row(2) * (0.25f * size));
    return frame;
}
} // namespace

cMesh* cMeshRSD::CreateDecalMesh(int count, int shader)
{
    auto* decal = CreateModelFromReplicator<cMeshRSDDecal>(&MODEL_REPLICATOR(cMeshRSDDecal));
    if (!decal) return nullptr;
    decal->m_wShaderIndex = static_cast<uint16_t>(shader);
    decal->m_pSource = this;
    decal->m_pParent = m_pParent;
    decal->m_pBoneSkel = m_pBoneSkel;
    decal->m_pShaderSlots = m_pShaderSlots;
    decal->m_wBoneCount = m_wBoneCount;
    if (m_pBoneLUT)
    {
        // A copy of its own, because InitBoneLUT frees the table it replaces.
        decal->m_pBoneLUT = MeshAllocZeroed<uint16_t>(m_wBoneCount);
        std::memcpy(decal->m_pBoneLUT, m_pBoneLUT, m_wBoneCount * sizeof(uint16_t));
    }
    // If no geometry comes of this the mesh is still returned, and its AddDecal answers 0.
    decal->CreateGeometry(m_pGeometry, count, SlotShader());
    return decal;
}

int cMeshRSDDecal::CreateGeometry(cRSDGeometry* source, int count, int shader)
{
    DeleteGeometry();
    if (source) m_pGeometry = source->CreateRSDGeometryDecal(shader, count);
    return m_pGeometry != nullptr;
}

int cMeshRSDDecal::AddDecal(const tVect3& position, const tVect3& normal, int style, tMeshBones bones, int)
{
    cMeshDecalSource* decals = GetMeshDecalSource();
    const tDecalStyle* decalStyle = decals ? decals->GetStyle(style) : nullptr;
    if (!decalStyle || !m_pGeometry) return 0;
    const m4x4& world = BoneZeroTM(bones);
    tVect3 worldNormal;
    VectRot4x4(normal, world, worldNormal);
    const float r = static_cast<float>(Rand() % 32767);
    // The remainder stays below 32767, so the size stops just short of maxSize: from 1 to 3, a
    // remainder of 16383 gives about 2.
    const float size =
        decalStyle->minSize + r * (decalStyle->maxSize - decalStyle->minSize) * (1.0f / 32767.0f);
    const m4x4 frame = RSDDecalFrame(*decalStyle, position * world, worldNormal, size);
    // The box is centred on the frame, which sits a quarter of the size behind the point. For size
    // 4 it reaches from 3 behind the surface to 1 in front.
    const tAABB box(tVect3{-size, -size, -size * 0.5f}, tVect3{size, size, size * 0.5f});
    const tRenderRect<float> uv{decalStyle->texA, decalStyle->texB, decalStyle->texC, decalStyle->texD};
    int result = 0;
    WithDrawData(bones, [&](tMeshRSDDrawData& d)
                 { result = m_pGeometry->AddDecal(box, frame, uv, d.matrices, d.offsets, d.mask); });
    return result;
}
