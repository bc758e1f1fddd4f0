// cRSDRigidDX: rigid geometry built from data items, its payload, fixed-function draws and ray
// tests.
#include "render/dx/stream/rsd_rigid_dx.h"

#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_box.h"
#include "quorblet/model_file.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/render_dx.h"

using namespace platform;

// Turns meshes that each follow a single bone into drawable geometry, either from data items
// (Instance through Build) or from a saved payload (Load through ReadMeshes). m_meshes and
// m_meshBones run in parallel: entry m of one belongs to entry m of the other, and Save, Draw and
// RayHit rely on it. The bone number kept there also indexes the caller's matrices, the visibility
// mask and the bone bounds. A build that fails, or a payload that does not check out, is cleared
// again.
QB_DEFINE_RSD_CLASS(cRSDRigidDX);

namespace
{
// Low byte first whatever the machine's byte order: the bytes 34 12 (hex) give 0x1234.
uint16_t Read16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void Put16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = uint8_t(value & 0xFF);
    bytes[1] = uint8_t(value >> 8);
}

// The mask packs 32 bones into each word: bone 37 is bit 5 of word 1. The caller's mask must reach
// as far as the highest bone number in use.
bool BoneVisible(const unsigned* mask, int bone)
{
    return (mask[bone / 32] >> (bone % 32)) & 1u;
}
} // namespace

int cRSDRigidDX::GetMeshBone(int mesh) const
{
    return mesh >= 0 && mesh < GetNumMeshes() ? m_meshBones[mesh] : -1;
}

void cRSDRigidDX::Clear()
{
    ClearGeometry();
    m_meshBones.clear();
}

void cRSDRigidDX::DestroyPlatformData()
{
    ReleaseBuffers();
}

void cRSDRigidDX::Restore(unsigned char*)
{
    RestoreBuffers(IsUsedWithFixedPipeline());
}

int cRSDRigidDX::Instance(cDataItemNode* root, cBoneSkeleton*)
{
    // Build can give up halfway with ranges or bones already set; the one Clear here covers each
    // of its early returns.
    if (Build(root)) return 1;
    Clear();
    return 0;
}

int cRSDRigidDX::Build(cDataItemNode* root)
{
    const std::vector<const cDataItemNode*> meshes = CollectMeshes(root);
    cList<const char*> bones(8, 8);
    std::vector<const char*> meshBone;
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const cDataItem* bone = meshes[m]->Get("bone");
        if (!bone) return Fail("Mesh %d has no bone.", int(m));
        if (bone->GetItemCount() != 1) return Fail("Mesh is linked to more than one bone.");
        const char* name = DataItemText(bone, 0, 0);
        if (!name) return Fail("Mesh %d names no bone.", int(m));
        Add2BoneList(name, bones);
        // Names are kept by mesh and turned into numbers only after the loop, when the bone list
        // is complete.
        meshBone.push_back(name);
    }
    if (meshes.empty())
    {
        cDebugSystem::SendToLog(
            0, "Stream Class: '%s': Mesh information was not available in the input data\n", GetName());
        return 0;
    }
    // A bone number is stored in one byte: 256 bones give numbers 0 to 255, while a 257th would
    // wrap round to 0.
    if (bones.Count() > MAX_BONES) return Fail("%d bones, more than a mesh record can name", bones.Count());

    SetGeometryFlags(31);
    if (!CheckGeometryFlags(meshes)) return 0;
    m_buildBounds.assign(size_t(bones.Count()), tAABB{});
    for (tAABB& bound : m_buildBounds)
        bound.Init();
    m_meshBones.clear();
    for (const char* name : meshBone)
        m_meshBones.push_back(uint8_t(GetBoneIndex(name, bones)));
    // The order matters: InstanceVertexFields walks the ranges that BuildMeshRanges makes, and
    // needs m_meshBones and m_buildBounds filled already.
    if (!BuildMeshRanges(meshes) || !InstanceVertexFields(meshes)) return 0;
    // The boxes are complete only now that the vertices have been added to them.
    SetBones(bones.Count(), bones.GetItems(), m_buildBounds.data());
    m_buildBounds.clear();

    // Without a renderer the build still counts as a success; with one, both device buffers must
    // exist.
    if (render)
    {
        RestoreBuffers(IsUsedWithFixedPipeline());
        if (!GetVertexBuffer() || !GetIndexBuffer()) return Fail("the device buffers could not be made");
        if (render->GetFrameBegin()) return 1;
    }
    LogReport();
    return 1;
}

int cRSDRigidDX::CheckGeometryFlags(const std::vector<const cDataItemNode*>& meshes)
{
    return CheckFlags(meshes, false);
}

int cRSDRigidDX::InstanceVertexFields(const std::vector<const cDataItemNode*>& meshes)
{
    // The fields must be filled before GetPosition can read them back below.
    FillCommonFields(meshes);
    // Meshes that share a bone grow the same box. A range with first vertex 24 and count 8 adds
    // vertices 24 to 31. The positions go in untransformed, in the bone's space, where RayHit
    // clips its segment.
    for (int m = 0; m < GetNumMeshes(); ++m)
        for (int i = 0; i < m_meshes[m].vertexCount; ++i)
            m_buildBounds[m_meshBones[m]].Add(GetPosition(m_meshes[m].firstVertex + i));
    return 1;
}

// Payload after the common vertex part: u32 mesh count M (file byte order), M x 20-byte records.
int cRSDRigidDX::Load(cModelFileLoad* file)
{
    Clear();
    // The base block comes first because ReadMeshes checks its bone numbers against GetNumBones.
    if (!cRSDGeometry::Load(file)) return 0;
    if (!ReadVertexPayload(file, false) || !ReadMeshes(file))
    {
        Clear();
        return 0;
    }
    Restore(nullptr);
    return GetVertexBuffer() && GetIndexBuffer() ? 1 : 0;
}

int cRSDRigidDX::ReadMeshes(cModelFileLoad* file)
{
    uint32_t count = 0;
    if (file->Read(&count, 1) != 1) return Fail("payload ends before its mesh count");
    // The product is taken in 64 bits: 0x10000000 records of 20 bytes would wrap to 0x40000000 in
    // 32. Checking before the vectors are sized keeps a bad count from asking for a huge
    // allocation.
    if (uint64_t(count) * MESH_RECORD_BYTES > file->GetRemaining())
        return Fail("%u mesh records do not fit in the payload", count);
    m_meshes.assign(count, {});
    m_meshBones.assign(count, 0);
    for (uint32_t m = 0; m < count; ++m)
    {
        uint8_t record[MESH_RECORD_BYTES];
        if (file->ReadMem(record, MESH_RECORD_BYTES) != MESH_RECORD_BYTES)
            return Fail("payload ends in mesh %u", m);
        tRSDMeshRange& range = m_meshes[m];
        range.firstIndex = Read16(record + 2);
        range.firstVertex = Read16(record + 4);
        range.vertexCount = Read16(record + 6);
        range.indexCount = Read16(record + 8);
        range.primitiveCount = Read16(record + 10);
        // The top byte is made unsigned before its shift, since a value of 128 or more shifted by
        // 24 would not fit a signed int.
        range.primitiveType = uint32_t(record[16] | record[17] << 8 | record[18] << 16) | uint32_t(record[19])
                                                                                              << 24;
        m_meshBones[m] = record[0];
        // Draw and RayHit index the matrices with this number unchecked, so a record outside the
        // bone list fails the load.
        if (record[0] >= GetNumBones())
            return Fail("mesh %u names bone %d of %d", m, record[0], GetNumBones());
        // The flag repeats what the primitive type already tells; a record where the two disagree
        // is refused.
        if (record[12] != (range.IsStrip() ? 1 : 0)) return Fail("mesh %u: strip flag %d", m, record[12]);
        if (!CheckMeshRange(int(m), range)) return 0;
    }
    return 1;
}

// Writes the layout ReadMeshes takes in, so a change to one needs the same change in the other.
unsigned cRSDRigidDX::Save(cModelFileSave* file) const
{
    cRSDGeometry::Save(file);
    WriteVertexPayload(file);
    file->Write(uint32_t(m_meshes.size()));
    for (size_t m = 0; m < m_meshes.size(); ++m)
    {
        const tRSDMeshRange& range = m_meshes[m];
        // Starting from zeros gives the unused bytes 1 and 13 to 15 a fixed value.
        uint8_t record[MESH_RECORD_BYTES] = {};
        record[0] = m_meshBones[m];
        Put16(record + 2, range.firstIndex);
        Put16(record + 4, range.firstVertex);
        Put16(record + 6, range.vertexCount);
        Put16(record + 8, range.indexCount);
        Put16(record + 10, range.primitiveCount);
        record[12] = range.IsStrip() ? 1 : 0;
        for (int b = 0; b < 4; ++b)
            record[16 + b] = uint8_t(range.primitiveType >> (8 * b));
        file->WriteMem(record, MESH_RECORD_BYTES);
    }
    return 0;
}

void cRSDRigidDX::Draw(int shaderIndex, m4x4** matrices, m4x4** offsets, const unsigned* mask) const
{
    cShader* shader = shaderManager ? shaderManager->GetShader(shaderIndex) : nullptr;
    if (!shader) return;
    if (shader->GetRenderPipeline()) return cRSDGeometry::Draw(shaderIndex, matrices, offsets, mask);
    // The cast gives null when the current renderer is not the Direct3D one, and nothing is drawn.
    auto* device = dynamic_cast<cRenderDX*>(render);
    IDirect3DDevice8* d3dd = cRenderDX::m_d3dd;
    if (!device || !d3dd || !GetVertexBuffer() || !GetIndexBuffer() || !matrices || !mask) return;
    d3dd->SetStreamSource(0, GetVertexBuffer(), GetVertexStride());
    d3dd->SetIndices(GetIndexBuffer(), 0);
    // For fixed function, Direct3D 8 takes a vertex format code here in place of a shader handle.
    SetDXVertexShader(d3dd, int(GetVertexFormat()));
    // A skinned draw before may have left vertex blending on.
    SetDXRenderState(d3dd, DXRS_VERTEXBLEND, 0);
    shader->SetStates();
    for (int pass = 0; pass < shader->GetNumPasses(); ++pass)
    {
        shader->GetPass(pass)->SetStates();
        for (int m = 0; m < GetNumMeshes(); ++m)
        {
            const int bone = m_meshBones[m];
            if (!BoneVisible(mask, bone) || !matrices[bone]) continue;
            const tRSDMeshRange& range = m_meshes[m];
            // The cast relies on m4x4 having the memory layout of D3DMATRIX.
            d3dd->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(matrices[bone]));
            device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(range.primitiveType), range.firstVertex,
                                         range.vertexCount, range.firstIndex, range.primitiveCount);
        }
    }
    // The device holds a reference to a bound buffer, so unbinding lets a later release really
    // free it.
    d3dd->SetStreamSource(0, nullptr, 0);
    d3dd->SetIndices(nullptr, 0);
}

int cRSDRigidDX::RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal, m4x4** matrices,
                        m4x4**, const unsigned*)
{
    if (!(GetGeometryFlags() & RSD_GEOMETRY_INDEXED) || !m_nVertices || !matrices) return 0;
    // The segment's end moves back to each hit, so later meshes are tested only up to the nearest
    // hit so far and the last one accepted is the closest.
    tVect3 current = end, meshNormal{};
    int last = -1;
    for (int m = 0; m < GetNumMeshes(); ++m)
    {
        const m4x4* bone = matrices[m_meshBones[m]];
        if (!bone) continue;
        // Each bone has its own space, so the shortened segment is brought into it afresh for each
        // mesh.
        const m4x4 inverse = ModelMatInv(*bone);
        const tVect3 from = start * inverse;
        tVect3 to = current * inverse, entry;
        // The box test only saves work on meshes the segment misses; the entry point is not used.
        if (!ClipSegmentAABB(from, to, GetBoneBound(m_meshBones[m]), &entry)) continue;
        // On a hit, to becomes the hit point in bone space, which the next step takes back through
        // the bone's matrix.
        if (!HitMeshTriangles(m_meshes[m], from, to, meshNormal, [this](int v) { return GetPosition(v); }))
            continue;
        current = to * *bone;
        last = m;
    }
    if (last < 0) return 0;
    hit = current;
    // The normal is still in the space of the last mesh hit, so it is turned by that mesh's bone;
    // the hit point has been converted already.
    VectRot4x4(meshNormal, *matrices[m_meshBones[last]], normal);
    return 1;
}
