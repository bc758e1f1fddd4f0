// cRSDBlendedDX: skinned geometry built from data items, its payload, processor skinning and ray
// tests.
#include "render/dx/stream/rsd_blended_dx.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_box.h"
#include "quorblet/model_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds or loads geometry whose vertices follow up to two bones each, and poses it on the
// processor for ray tests. Build numbers the weighted bones, gives each mesh a palette of those
// numbers and stores four blend bytes per vertex; Load reads that layout back and checks it.
// RayHit finds the meshes whose posed boxes the ray reaches, skins them with DoSkinning and tests
// their triangles. A 64-bit mask, one bit per bone, says which meshes take part. The skin buffer
// and matrices are shared between instances, so a result lasts only until the next skinning.
QB_DEFINE_RSD_CLASS(cRSDBlendedDX);

int cRSDBlendedDX::m_arrSkinBufferRefCnt = 0;

namespace
{
// The skin buffer starts with room for 65,536 bytes of positions and grows for larger geometry.
constexpr size_t kSkinBufferStart = 0x10000 / sizeof(tVect3);
// The least a skinned mesh record takes: palette size, four u16 and a u32, two u16.
constexpr unsigned kMinMeshRecordBytes = 1 + 3 * 2 + 4 + 2 * 2;

// How far below 1 the stored weights of a vertex may sum (two roundings to bytes).
constexpr float kWeightSlack = 2.0f / 255.0f;

std::vector<tVect3> g_skinBuffer;
m4x4 g_skinMatrices[cRSDBlendedDX::MAX_BONES];

// A weight as a byte: scaled, rounded and kept in 0 .. 255 (a weight a little above 1 would
// otherwise wrap to 0 and drop the vertex).
uint8_t WeightByte(float weight)
{
    const float scaled = weight * 255.0f + 0.5f;
    // Written as a negated test so that a NaN weight also gives 0. A weight of 0.5 becomes 128,
    // and 0.001 becomes 0, which counts as no link.
    if (!(scaled >= 1.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// One of a vertex's two links: its weight byte and its position in the mesh's bone list.
struct tLink
{
    uint8_t weight;
    int bone;
};

// A vertex row holds weight, bone, weight, bone, so pair 1 reads columns 2 and 3.
tLink LinkOf(const cDataItem* weights, int vertex, int pair)
{
    return {WeightByte(DataItemFloat(weights, 2 * pair, vertex)), DataItemInt(weights, 2 * pair + 1, vertex)};
}
} // namespace

cRSDBlendedDX::cRSDBlendedDX()
{
    // The first instance allocates the shared buffer and the destructor of the last one frees it,
    // so a pointer to it must not be kept past that.
    if (m_arrSkinBufferRefCnt++ == 0) g_skinBuffer.resize(kSkinBufferStart);
}

cRSDBlendedDX::~cRSDBlendedDX()
{
    if (--m_arrSkinBufferRefCnt > 0) return;
    g_skinBuffer.clear();
    g_skinBuffer.shrink_to_fit();
}

// The buffer grows but does not shrink here. Growing can move it, so a pointer from an earlier
// call with a smaller count may no longer be valid.
tVect3* cRSDBlendedDX::GetSkinBuffer(int vertices)
{
    if (g_skinBuffer.size() < size_t(vertices)) g_skinBuffer.resize(size_t(vertices));
    return g_skinBuffer.data();
}

const cRSDBlendedDX::tPalette* cRSDBlendedDX::GetPalette(int mesh) const
{
    return mesh >= 0 && mesh < GetNumMeshes() ? &m_palettes[mesh] : nullptr;
}

// A mesh is active as soon as one bone of its palette is in the mask. Bone numbers must stay below
// 64 for the shift to be defined.
bool cRSDBlendedDX::IsActive(int mesh, uint64_t mask) const
{
    const tPalette& palette = m_palettes[mesh];
    for (int slot = 0; slot < palette.size; ++slot)
        if ((mask >> palette.bones[slot]) & 1u) return true;
    return false;
}

void cRSDBlendedDX::Clear()
{
    ClearGeometry();
    m_palettes.clear();
}

void cRSDBlendedDX::DestroyPlatformData()
{
    ReleaseBuffers();
}

void cRSDBlendedDX::Restore(unsigned char*)
{
    RestoreBuffers(IsUsedWithFixedPipeline());
}

// Build can stop halfway with ranges and palettes already filled, so a failure clears everything
// here.
int cRSDBlendedDX::Instance(cDataItemNode* root, cBoneSkeleton* skeleton)
{
    if (Build(root, skeleton)) return 1;
    Clear();
    return 0;
}

int cRSDBlendedDX::Build(cDataItemNode* root, cBoneSkeleton* skeleton)
{
    const std::vector<const cDataItemNode*> meshes = CollectMeshes(root);
    cList<const char*> bones(8, 8);
    if (!CollectBones(meshes, bones)) return 0;
    if (meshes.empty())
    {
        cDebugSystem::SendToLog(
            0, "Stream Class: '%s': Mesh information was not available in the input data\n", GetName());
        return 0;
    }
    if (!bones.Count())
    {
        cDebugSystem::SendToLog(0, "Stream Class: '%s': Bone list is empty!\n", GetName());
        return 0;
    }
    if (bones.Count() > MAX_BONES) return Fail("%d weighted bones, more than %d", bones.Count(), MAX_BONES);
    if (!skeleton) return Fail("no skeleton to place the weighted bones in");
    // Checked up front because InstanceVertexFields uses the result of GetBone without testing it.
    for (int b = 0; b < bones.Count(); ++b)
        if (!skeleton->GetBone(bones[b])) return Fail("weighted bone '%s' is not in the skeleton", bones[b]);

    SetGeometryFlags(63);
    // The order matters: the palettes and vertex fields are built on the mesh ranges, and each
    // step runs only if the one before succeeded.
    if (!CheckGeometryFlags(meshes) || !BuildMeshRanges(meshes) || !BuildPalettes(meshes, bones)) return 0;
    m_buildBounds.assign(size_t(bones.Count()), tAABB{});
    // Each box is initialised to empty, so that the first point added sets its extent.
    for (tAABB& bound : m_buildBounds)
        bound.Init();
    if (!InstanceVertexFields(meshes, skeleton)) return 0;
    SetBones(bones.Count(), bones.GetItems(), m_buildBounds.data());
    m_buildBounds.clear();
    m_buildSlots.clear();
    LogReport();
    return 1;
}

// Gathers the bones that really carry weight, once per name over all meshes. The position of a
// name in this list becomes the bone number used in palettes, masks and bounds.
int cRSDBlendedDX::CollectBones(const std::vector<const cDataItemNode*>& meshes, cList<const char*>& bones)
{
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const cDataItem* names = meshes[m]->Get("bone");
        if (!names || names->GetItemCount() < 2)
            return Fail("Mesh is linked to less than 2 bones and should be compiled as rigid.");
        const cDataItem* weights = meshes[m]->Get("vertex_weight_indexed");
        if (!weights) return Fail("Mesh %d has no vertex weights.", int(m));
        for (int v = 0; v < weights->GetItemCount(); ++v)
            for (int pair = 0; pair < 2; ++pair)
            {
                const tLink link = LinkOf(weights, v, pair);
                // The test is on the rounded byte, the same value that InstanceVertexFields
                // stores, so a bone with only negligible weights does not take up a number.
                if (!link.weight) continue;
                const char* name = DataItemText(names, 0, link.bone);
                if (link.bone < 0 || link.bone >= names->GetItemCount() || !name)
                    return Fail("mesh %d: vertex %d is linked to bone %d of %d", int(m), v, link.bone,
                                names->GetItemCount());
                if (GetBoneIndex(name, bones) < 0) Add2BoneList(name, bones);
            }
    }
    return 1;
}

// Gives each mesh its own short numbering. Where a mesh names hip, knee and foot and no mesh
// weights the knee, m_buildSlots holds 0, -1 and 1, and the palette holds the numbers of hip and
// foot.
int cRSDBlendedDX::BuildPalettes(const std::vector<const cDataItemNode*>& meshes,
                                 const cList<const char*>& bones)
{
    m_palettes.assign(meshes.size(), {});
    m_buildSlots.assign(meshes.size(), {});
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const cDataItem* names = meshes[m]->Get("bone");
        tPalette& palette = m_palettes[m];
        m_buildSlots[m].assign(size_t(names->GetItemCount()), -1);
        for (int b = 0; b < names->GetItemCount(); ++b)
        {
            const char* name = DataItemText(names, 0, b);
            const int bone = name ? GetBoneIndex(name, bones) : -1;
            if (bone < 0) continue;
            // Without repeated names a palette cannot outgrow the bone list, so reaching this
            // limit means a repeat. It also keeps the palette within MAX_BONES. With two weighted
            // bones, the names hip, hip, knee fail at knee.
            if (palette.size >= bones.Count()) return Fail("mesh %d names its bones more than once", int(m));
            m_buildSlots[m][size_t(b)] = palette.size;
            palette.bones[palette.size++] = uint8_t(bone);
        }
    }
    return 1;
}

int cRSDBlendedDX::CheckGeometryFlags(const std::vector<const cDataItemNode*>& meshes)
{
    return CheckFlags(meshes, true);
}

int cRSDBlendedDX::InstanceVertexFields(const std::vector<const cDataItemNode*>& meshes,
                                        cBoneSkeleton* skeleton)
{
    // Must come before the loop, which reads the positions through GetPosition.
    FillCommonFields(meshes);
    uint8_t* blend = FieldData(FIELD_BLEND);
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const cDataItem* names = meshes[m]->Get("bone");
        const cDataItem* weights = meshes[m]->Get("vertex_weight_indexed");
        const std::vector<int>& slotOf = m_buildSlots[m];
        for (int i = 0; i < m_meshes[m].vertexCount; ++i)
        {
            const int v = m_meshes[m].firstVertex + i;
            // Four bytes per vertex: slot, weight, slot, weight. An unused pair is stored as 0, 0,
            // and its zero weight makes DoSkinning pass over it.
            uint8_t* bytes = blend + size_t(v) * 4;
            for (int pair = 0; pair < 2; ++pair)
            {
                const tLink link = LinkOf(weights, i, pair);
                const bool linked = link.weight && link.bone >= 0 && size_t(link.bone) < slotOf.size();
                const int slot = linked ? slotOf[size_t(link.bone)] : -1;
                bytes[2 * pair] = uint8_t(slot < 0 ? 0 : slot);
                bytes[2 * pair + 1] = slot < 0 ? 0 : link.weight;
                if (slot < 0) continue;
                const char* name = DataItemText(names, 0, link.bone);
                // The position is taken into the bone's own space, so the box moves with the bone
                // and ReachedMeshBones can pose it with the bone's matrix alone.
                m_buildBounds[m_palettes[m].bones[slot]].Add(GetPosition(v) *
                                                             skeleton->GetBone(name)->GetInvInitTM());
            }
        }
    }
    return 1;
}

// Payload after the common vertex part: u32 mesh count M, then per mesh (numbers in the file's
// byte order): u8 palette size P, P bone bytes, u16 index count, u16 primitive count, u16 vertex
// count, u32 primitive type, u16 first index, u16 first vertex.
int cRSDBlendedDX::Load(cModelFileLoad* file)
{
    Clear();
    if (!cRSDGeometry::Load(file)) return 0;
    // The vertex payload has to be read before the meshes, because ReadMeshes checks the blend
    // bytes against each palette.
    if (GetNumBones() > MAX_BONES || !ReadVertexPayload(file, true) || !ReadMeshes(file))
    {
        if (GetNumBones() > MAX_BONES) Fail("%d bones, more than %d", GetNumBones(), MAX_BONES);
        Clear();
        return 0;
    }
    Restore(nullptr);
    // A missing device buffer gives 0 too but, unlike a bad payload, does not clear the geometry
    // that was read.
    return GetVertexBuffer() && GetIndexBuffer() ? 1 : 0;
}

int cRSDBlendedDX::ReadMeshes(cModelFileLoad* file)
{
    uint32_t count = 0;
    if (file->Read(&count, 1) != 1) return Fail("payload ends before its mesh count");
    // Tested before the arrays are sized, so that a damaged count cannot cause a huge allocation.
    // A record takes at least 15 bytes, so 100 meshes need 1500 remaining. The product is taken in
    // 64 bits so that it cannot wrap.
    if (uint64_t(count) * kMinMeshRecordBytes > file->GetRemaining())
        return Fail("%u mesh records do not fit in the payload", count);
    m_meshes.assign(count, {});
    m_palettes.assign(count, {});
    for (uint32_t m = 0; m < count; ++m)
    {
        tPalette& palette = m_palettes[m];
        tRSDMeshRange& range = m_meshes[m];
        if (file->Read(&palette.size, 1) != 1) return Fail("payload ends in mesh %u", m);
        // Checked before the bone bytes are read, since the size decides how many are written into
        // the palette.
        if (palette.size > GetNumBones())
            return Fail("mesh %u: palette of %d bones, the geometry has %d", m, palette.size, GetNumBones());
        uint16_t counts[3], places[2];
        if (file->Read(palette.bones, palette.size) != palette.size || file->Read(counts, 3) != 3 ||
            file->Read(&range.primitiveType, 1) != 1 || file->Read(places, 2) != 2)
            return Fail("payload ends in mesh %u", m);
        // DoSkinning and ReachedMeshBones index their matrix and box arrays with these bytes
        // without checking them again.
        for (int slot = 0; slot < palette.size; ++slot)
            if (palette.bones[slot] >= GetNumBones())
                return Fail("mesh %u: palette slot %d names bone %d of %d", m, slot, palette.bones[slot],
                            GetNumBones());
        range.indexCount = counts[0];
        range.primitiveCount = counts[1];
        range.vertexCount = counts[2];
        range.firstIndex = places[0];
        range.firstVertex = places[1];
        // The range must be checked first, because CheckBlendSlots walks the blend bytes over that
        // range.
        if (!CheckMeshRange(int(m), range) || !CheckBlendSlots(int(m))) return 0;
    }
    return 1;
}

int cRSDBlendedDX::CheckBlendSlots(int mesh)
{
    const uint8_t* blend = FieldData(FIELD_BLEND);
    const tRSDMeshRange& range = m_meshes[mesh];
    for (int v = range.firstVertex; v < range.firstVertex + range.vertexCount; ++v)
        for (int pair = 0; pair < 2; ++pair)
        {
            const uint8_t slot = blend[v * 4 + 2 * pair], weight = blend[v * 4 + 2 * pair + 1];
            // A slot with zero weight is never looked up by the skinning loop, so its value does
            // not matter.
            if (weight && slot >= m_palettes[mesh].size)
                return Fail("mesh %d: vertex %d uses palette slot %d of %d", mesh, v, slot,
                            m_palettes[mesh].size);
        }
    return 1;
}

// Writes the fields in the order in which ReadMeshes reads them; a change here needs the same
// change there.
unsigned cRSDBlendedDX::Save(cModelFileSave* file) const
{
    cRSDGeometry::Save(file);
    WriteVertexPayload(file);
    file->Write(uint32_t(m_meshes.size()));
    for (size_t m = 0; m < m_meshes.size(); ++m)
    {
        const tRSDMeshRange& range = m_meshes[m];
        file->Write(static_cast<unsigned char>(m_palettes[m].size));
        file->WriteMem(m_palettes[m].bones, m_palettes[m].size);
        file->Write(range.indexCount);
        file->Write(range.primitiveCount);
        file->Write(range.vertexCount);
        file->Write(range.primitiveType);
        file->Write(range.firstIndex);
        file->Write(range.firstVertex);
    }
    return 0;
}

// Writes only the vertices of active meshes, at their index in the whole geometry. The output
// therefore needs room for the full vertex count, and its other entries keep whatever they held.
void cRSDBlendedDX::DoSkinning(m4x4** matrices, m4x4** offsets, uint64_t mask, tVect3* out) const
{
    // Collects the full palettes of the active meshes, not just the bones in the mask, because a
    // vertex of an active mesh may follow any bone of its palette. Each matrix is then computed
    // once, even when meshes share the bone.
    uint64_t used = 0;
    for (int m = 0; m < GetNumMeshes(); ++m)
        if (IsActive(m, mask))
            for (int slot = 0; slot < m_palettes[m].size; ++slot)
                used |= uint64_t(1) << m_palettes[m].bones[slot];
    for (int bone = 0; bone < GetNumBones(); ++bone)
        if ((used >> bone) & 1u)
            g_skinMatrices[bone] =
                offsets && offsets[bone] ? *offsets[bone] * *matrices[bone] : *matrices[bone];

    const uint8_t* blend = GetVertexField(GetFieldOf(FIELD_BLEND));
    constexpr float kWeightScale = 1.0f / 255.0f;
    for (int m = 0; m < GetNumMeshes(); ++m)
    {
        if (!IsActive(m, mask)) continue;
        const tPalette& palette = m_palettes[m];
        for (int v = m_meshes[m].firstVertex; v < m_meshes[m].firstVertex + m_meshes[m].vertexCount; ++v)
        {
            const tVect3 position = GetPosition(v);
            tVect3 sum{0, 0, 0};
            for (int pair = 0; pair < 2; ++pair)
            {
                const uint8_t slot = blend[v * 4 + 2 * pair], weight = blend[v * 4 + 2 * pair + 1];
                // The blend byte is a slot in the mesh's palette, and only the palette gives the
                // bone number. Weights 128 and 127 add up to 255, which scales to 1.
                if (weight) sum += position * g_skinMatrices[palette.bones[slot]] * (weight * kWeightScale);
            }
            out[v] = sum;
        }
    }
}

int cRSDBlendedDX::RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal,
                          m4x4** matrices, m4x4** offsets, const unsigned*)
{
    if (!(GetGeometryFlags() & RSD_GEOMETRY_INDEXED) || !m_nVertices || !matrices) return 0;
    // The identity keeps the posed boxes in the space the matrices lead to, which is the space
    // start and end must be given in.
    const uint64_t mask = ReachedMeshBones(matrices, i4x4,
                                           [&](const tAABB& box)
                                           {
                                               tVect3 entry;
                                               return ClipSegmentAABB(start, end, &box, &entry) != 0;
                                           });
    if (!mask) return 0;
    const tVect3* skinned = GetSkinBuffer(m_nVertices);
    // The second call asks for the same size, so it returns the same storage that skinned points
    // to.
    DoSkinning(matrices, offsets, mask, GetSkinBuffer(m_nVertices));
    // The hit point is passed on from mesh to mesh, starting at the far end of the segment. The
    // caller's hit is written only if something was struck.
    tVect3 current = end;
    int found = 0;
    for (int m = 0; m < GetNumMeshes(); ++m)
        if (IsActive(m, mask) &&
            HitMeshTriangles(m_meshes[m], start, current, normal, [skinned](int v) { return skinned[v]; }))
            found = 1;
    if (found) hit = current;
    return found;
}

// Returns the bones of the meshes whose box was reached. Because meshes can share bones, IsActive
// may then accept a mesh whose own box was missed, which costs extra work but loses no hit. A
// matrix is needed for each bone of the geometry.
uint64_t cRSDBlendedDX::ReachedMeshBones(m4x4** matrices, const m4x4& space,
                                         const std::function<bool(const tAABB&)>& reached) const
{
    tAABB posed[MAX_BONES];
    for (int bone = 0; bone < GetNumBones(); ++bone)
        TransformAABB(*GetBoneBound(bone), *matrices[bone] * space, posed[bone]);
    uint64_t mask = 0;
    for (int m = 0; m < GetNumMeshes(); ++m)
    {
        const tPalette& palette = m_palettes[m];
        if (!palette.size) continue;
        tAABB box;
        box.Init();
        uint64_t bones = 0;
        for (int slot = 0; slot < palette.size; ++slot)
        {
            // A vertex is a weighted mean of its positions under two bones, so a box around the
            // posed boxes of the palette holds it as long as the weights add up to 1.
            box.Add(posed[palette.bones[slot]]);
            bones |= uint64_t(1) << palette.bones[slot];
        }
        // Weights that add up to slightly less than 1 pull a vertex towards the origin, by an
        // amount that grows with its distance. The box is widened to match: a largest coordinate
        // of 255 adds 2 units.
        float reach = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
            reach = std::max({reach, std::fabs(box.min[axis]), std::fabs(box.max[axis])});
        box.Inflate(reach * kWeightSlack);
        if (reached(box)) mask |= bones;
    }
    return mask;
}
