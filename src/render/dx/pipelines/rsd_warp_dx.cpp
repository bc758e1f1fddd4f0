// Warp geometry from model data, and its device buffers.
#include "render/dx/pipelines/rsd_warp_dx.h"

#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform;

QB_DEFINE_RSD_CLASS(cRSDWarpDX);

namespace
{
constexpr float kNeutral = 0.5019608f; // 128 / 255
// 255 / 127, the inverse of the span above neutral: a channel of 1.0 gives 127 / 255 x 255 / 127 =
// 1.
constexpr float kWarpScale = 2.007874f;
// A 16-bit index reaches vertices 0 to 65535, so this limits all meshes of the geometry together.
constexpr int kMaxVertices = 65536;

bool IsMesh(const cDataItem* item)
{
    // The type test comes first; Instance relies on it when it casts the item to cDataItemNode.
    return item && item->GetType() == cDataItem::NODE && std::strcmp(item->GetName(), "mesh") == 0;
}

// A colour channel as a byte, clamped so that it cannot spill into its neighbour.

const char* FirstBone(const cDataItemNode& node)
{
    const cDataItem* bones = node.Get("bone");
    return bones && bones->GetItemCount() > 0 ? DataItemText(bones, 0, 0) : nullptr;
}
} // namespace

float cRSDWarpDX::WarpOf(float channel)
{
    // The result is not clamped: a channel of 0 gives about -1.008, slightly past -1.
    return (channel - kNeutral) * kWarpScale;
}

bool cRSDWarpDX::SoftwareVertexShaders()
{
    if (!cRenderDX::m_d3dd) return false;
    D3DCAPS8 caps{};
    cRenderDX::m_d3dd->GetDeviceCaps(&caps);
    // True for hardware that transforms and lights but has no vertex shader 1.0; the low word
    // holds the version, 0x100 for 1.0. The caps start zeroed, so a query that fills nothing in
    // gives false.
    return (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && (caps.VertexShaderVersion & 0xFFFF) < 0x100;
}

cRSDWarpDX::~cRSDWarpDX()
{
    DestroyPlatformData();
}

int cRSDWarpDX::Instance(cDataItemNode* root, cBoneSkeleton*)
{
    // The first pass gathers the bone names of all meshes, so that the second looks each one up in
    // the complete list.
    cList<const char*> names(8, 8);
    for (int i = 0; root && i < root->GetItemCount(); ++i)
        if (IsMesh(root->Get(i)))
            if (const char* bone = FirstBone(*static_cast<const cDataItemNode*>(root->Get(i))))
                Add2BoneList(bone, names);
    for (int i = 0; root && i < root->GetItemCount(); ++i)
    {
        if (!IsMesh(root->Get(i))) continue;
        const auto& node = *static_cast<const cDataItemNode*>(root->Get(i));
        const char* bone = FirstBone(node);
        // A mesh without a bone name gets index 0. The first mesh that fails ends the build before
        // any device buffer is created.
        if (!AddMesh(node, bone ? GetBoneIndex(bone, names) : 0)) return 0;
    }
    if (m_meshes.empty()) return Fail("the data item holds no mesh");
    // There is at least one bone, called "Dummy" when no mesh names any. The boxes are fixed at -1
    // to 1 on each axis and not measured from the vertices.
    std::vector<tAABB> bounds(size_t(std::max(names.Count(), 1)), tAABB{{-1, -1, -1}, {1, 1, 1}});
    const char* dummy = "Dummy";
    SetBones(std::max(names.Count(), 1), names.Count() ? names.GetItems() : &dummy, bounds.data());
    SetGeometryFlags(GEOMETRY_FLAGS);
    CreateBuffers();
    return 1;
}

bool cRSDWarpDX::AddMesh(const cDataItemNode& node, int bone)
{
    const cDataItem* positions = node.Get("vertex_pos");
    const cDataItem* rgba = node.Get("color_rgba");
    // color_rgba wins when both fields exist; with color_rgb alone, alpha is 1.0.
    const cDataItem* colours = rgba ? rgba : node.Get("color_rgb");
    const cDataItem* uvs = node.Get("vertex_uv");
    const cDataItem* triangles = node.Get("triangle_indexed");
    if (!colours) return Fail("Input format error! Format should have vertex color") != 0;
    if (!positions || !triangles) return Fail("a mesh without positions or triangles") != 0;
    const int count = positions->GetItemCount();
    const int first = int(m_vertices.size());
    // Checked before anything is appended. With 65000 vertices stored, a mesh of 600 is refused.
    // Colour and coordinate lists may be longer than the positions; the surplus is ignored.
    if (first + count > kMaxVertices || colours->GetItemCount() < count ||
        (uvs && uvs->GetItemCount() < count))
        return Fail("a mesh whose vertex fields do not match") != 0;

    for (int v = 0; v < count; ++v)
    {
        const float r = DataItemFloat(colours, 0, v), g = DataItemFloat(colours, 1, v);
        const float b = DataItemFloat(colours, 2, v), a = rgba ? DataItemFloat(colours, 3, v) : 1.0f;
        // The colour is packed as alpha, red, green, blue from the top byte down. The warp vector
        // comes from the float channels, before ColourByte clamps and truncates them.
        m_vertices.push_back(
            {{DataItemFloat(positions, 0, v), DataItemFloat(positions, 1, v), DataItemFloat(positions, 2, v)},
             ColourByte(a) << 24 | ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b),
             {uvs ? DataItemFloat(uvs, 0, v) : 0.0f, uvs ? DataItemFloat(uvs, 1, v) : 0.0f},
             {WarpOf(r), WarpOf(g)}});
    }
    const int firstIndex = int(m_indices.size());
    for (int t = 0; t < triangles->GetItemCount(); ++t)
        for (int corner = 0; corner < 3; ++corner)
        {
            // The data counts vertices from the mesh's own first one. Adding `first` makes the
            // index fit the shared array: 2 in a mesh that starts at 100 is stored as 102. The
            // range test and kMaxVertices together keep the 16-bit cast from losing bits.
            const int index = DataItemInt(triangles, corner, t);
            if (index < 0 || index >= count)
                return Fail("triangle %d names vertex %d of %d", t, index, count) != 0;
            m_indices.push_back(uint16_t(first + index));
        }
    m_meshes.push_back({std::max(bone, 0), first, count, firstIndex, triangles->GetItemCount()});
    return true;
}

void cRSDWarpDX::CreateBuffers()
{
    cRenderDX* device = DeviceDX();
    // Without a device the pointers stay null, and a later Restore can build the buffers from the
    // vectors.
    if (!device || m_vertices.empty() || m_indices.empty()) return;
    // Default-pool buffers do not survive a device reset, which is why the vectors are kept after
    // the upload.
    const D3DPOOL pool = SoftwareVertexShaders() ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
    const UINT vertexBytes = UINT(m_vertices.size() * sizeof(tVertex));
    const UINT indexBytes = UINT(m_indices.size() * sizeof(uint16_t));
    BYTE* bytes = nullptr;
    if (Succeeded(
            device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, VERTEX_FORMAT, pool, &m_pVertices)) &&
        Succeeded(m_pVertices->Lock(0, 0, &bytes, 0)) && bytes)
    {
        std::memcpy(bytes, m_vertices.data(), vertexBytes);
        m_pVertices->Unlock();
    }
    // Cleared so that the pointer from the vertex lock cannot pass for a result of the index lock.
    bytes = nullptr;
    if (Succeeded(
            device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &m_pIndices)) &&
        Succeeded(m_pIndices->Lock(0, 0, &bytes, 0)) && bytes)
    {
        std::memcpy(bytes, m_indices.data(), indexBytes);
        m_pIndices->Unlock();
    }
}

void cRSDWarpDX::DestroyPlatformData()
{
    ReleaseBuffers(m_pVertices, m_pIndices);
}

void cRSDWarpDX::Restore(unsigned char*)
{
    // The old buffers go first, since CreateBuffers overwrites both pointers without releasing
    // what they held.
    DestroyPlatformData();
    CreateBuffers();
}
