// cRSDMeshDX: the vertex fields, indices and mesh ranges of the Direct3D geometry, built from data
// items and kept for rebuilding the device buffers.
#include "render/dx/stream/rsd_mesh_dx.h"

#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "render/dx/render_dx.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace
{
// Mesh data, from data items or a model file, becomes one byte array per vertex field, a 16-bit
// index array and a range per mesh, from which the device buffers are filled. Building needs
// CheckFlags first, as it lays out the fields, then BuildMeshRanges, which sizes the arrays, then
// FillCommonFields. Loading goes through ReadVertexPayload, and CheckMeshRange can test a range
// only after that. The arrays outlive the buffers, so RestoreBuffers can run again at any time;
// the sequential buffers are filled from a caller's block instead.
constexpr uint8_t kFieldSizes[cRSDMeshDX::FIELD_KINDS] = {12, 4, 12, 4, 8};
// The blend field has no format bit, only 4 bytes of stride. With all other fields present, rigid
// and skinned layouts share a format and differ by stride, 36 against 40.
constexpr unsigned kFieldFormats[cRSDMeshDX::FIELD_KINDS] = {D3DFVF_XYZ, 0, D3DFVF_NORMAL, D3DFVF_DIFFUSE,
                                                             D3DFVF_TEX1};
// The largest value the 16-bit members of tRSDMeshRange can hold.
constexpr int kMaxCount16 = 0xFFFF;

const cDataItem* Item(const cDataItemNode* mesh, const char* key)
{
    return mesh->Get(key);
}

// A colour channel of a data item as a byte: scaled, truncated toward zero, kept in 0 .. 255.
uint32_t ChannelByte(float value)
{
    const float scaled = value * 255.0f;
    // Written as a negated comparison so that NaN also gives 0 and never reaches the integer
    // conversion. An input of 0.5 scales to 127.5 and gives 127.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// Packs alpha, red, green and blue from the top byte down. The four-channel item wins over the
// three-channel one, which gets full alpha; with neither the vertex is opaque white. An rgb of 1,
// 0.5, 0 gives 0xFFFF7F00.
uint32_t VertexColor(const cDataItemNode* mesh, int vertex)
{
    if (const cDataItem* rgba = Item(mesh, "color_rgba"))
        return ChannelByte(DataItemFloat(rgba, 3, vertex)) << 24 |
               ChannelByte(DataItemFloat(rgba, 0, vertex)) << 16 |
               ChannelByte(DataItemFloat(rgba, 1, vertex)) << 8 | ChannelByte(DataItemFloat(rgba, 2, vertex));
    if (const cDataItem* rgb = Item(mesh, "color_rgb"))
        return 0xFF000000u | ChannelByte(DataItemFloat(rgb, 0, vertex)) << 16 |
               ChannelByte(DataItemFloat(rgb, 1, vertex)) << 8 | ChannelByte(DataItemFloat(rgb, 2, vertex));
    return 0xFFFFFFFFu;
}

// A missing item writes zeroes, so a field can be laid out even when a mesh has no data for it.
void PutFloats(uint8_t* to, const cDataItem* item, int row, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float value = item ? DataItemFloat(item, i, row) : 0.0f;
        std::memcpy(to + i * sizeof(float), &value, sizeof value);
    }
}

// Put together from single bytes, so the result does not depend on the byte order of the machine.
uint16_t LittleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

cRenderDX* Device()
{
    // Null without a Direct3D device or when the current renderer is of another class; callers
    // have to test it.
    return cRenderDX::m_d3dd ? dynamic_cast<cRenderDX*>(render) : nullptr;
}
} // namespace

cRSDMeshDX::~cRSDMeshDX()
{
    ReleaseBuffers();
}

const uint8_t* cRSDMeshDX::GetVertexField(int field) const
{
    return field >= 0 && field < GetNumVertexFields() ? m_fields[field].data() : nullptr;
}

int cRSDMeshDX::GetVertexFieldStride(int field) const
{
    // Fields are numbered without gaps, so the kind is found by searching. The test for field >= 0
    // keeps -1 from matching a kind that the layout lacks.
    for (int kind = 0; kind < FIELD_KINDS; ++kind)
        if (m_fieldOf[kind] == field && field >= 0) return m_fieldSize[kind];
    return 0;
}

const tRSDMeshRange* cRSDMeshDX::GetMesh(int mesh) const
{
    return mesh >= 0 && mesh < GetNumMeshes() ? &m_meshes[mesh] : nullptr;
}

tVect3 cRSDMeshDX::GetPosition(int vertex) const
{
    tVect3 p;
    // The vertex number is not checked here. The position field is part of every layout, unlike
    // the normal and colour read below.
    std::memcpy(&p, m_fields[m_fieldOf[FIELD_POSITION]].data() + vertex * sizeof(tVect3), sizeof p);
    return p;
}

tVect3 cRSDMeshDX::GetNormal(int vertex) const
{
    tVect3 n;
    std::memcpy(&n, m_fields[m_fieldOf[FIELD_NORMAL]].data() + vertex * sizeof(tVect3), sizeof n);
    return n;
}

uint32_t cRSDMeshDX::GetColor(int vertex) const
{
    uint32_t colour;
    std::memcpy(&colour, m_fields[m_fieldOf[FIELD_COLOR]].data() + vertex * sizeof colour, sizeof colour);
    return colour;
}

uint8_t* cRSDMeshDX::FieldData(eField kind)
{
    return m_fieldOf[kind] < 0 ? nullptr : m_fields[m_fieldOf[kind]].data();
}

int cRSDMeshDX::IsHardwareVS()
{
    if (!render || !cRenderDX::m_d3dd) return 0;
    if (!render->GetCapability().word[RENDER_CAP_TNL]) return 1;
    D3DCAPS8 caps{};
    cRenderDX::m_d3dd->GetDeviceCaps(&caps);
    // Direct3D keeps the major version in bits 8 to 11 and the minor one below: version 1.1 is
    // 0xFFFE0101, which the mask reduces to 0x101, or 257. A device without vertex shaders leaves
    // 0 and fails.
    return (caps.VertexShaderVersion & 0xFFF) >= 16 ? 1 : 0;
}

void cRSDMeshDX::LayOutFields(uint16_t flags, bool skinned)
{
    const bool present[FIELD_KINDS] = {true, skinned, (flags & RSD_GEOMETRY_NORMAL) != 0,
                                       (flags & RSD_GEOMETRY_COLOR) != 0,
                                       (flags & RSD_GEOMETRY_TEXCOORD) != 0};
    m_nFormat = 0;
    m_nStride = 0;
    int fields = 0;
    for (int kind = 0; kind < FIELD_KINDS; ++kind)
    {
        // Present kinds take consecutive numbers. A rigid layout with normals, colours and mapping
        // gets 0, -1, 1, 2, 3 and a stride of 12 + 12 + 4 + 8 = 36.
        m_fieldOf[kind] = present[kind] ? fields++ : -1;
        m_fieldSize[kind] = present[kind] ? kFieldSizes[kind] : 0;
        if (!present[kind]) continue;
        m_nFormat |= kFieldFormats[kind];
        m_nStride += kFieldSizes[kind];
    }
    // Drops whatever the fields held and leaves each one empty, to be sized by BuildMeshRanges or
    // ReadFields.
    m_fields.assign(static_cast<size_t>(fields), {});
}

std::vector<const cDataItemNode*> cRSDMeshDX::CollectMeshes(const cDataItemNode* root)
{
    std::vector<const cDataItemNode*> meshes;
    // A null root gives an empty list. Only direct children are looked at.
    for (int i = 0; root && i < root->GetItemCount(); ++i)
    {
        const cDataItem* child = root->Get(i);
        // The type has to be tested before the name is acted on, because the static_cast below
        // does no check of its own.
        if (child && child->GetType() == cDataItem::NODE && std::strcmp(child->GetName(), "mesh") == 0)
            meshes.push_back(static_cast<const cDataItemNode*>(child));
    }
    return meshes;
}

// Flags only get cleared for rigid geometry, so one mesh without normals or mapping removes that
// field from all of them. A missing colour does not clear its flag there, and VertexColor then
// supplies white.
int cRSDMeshDX::CheckFlags(const std::vector<const cDataItemNode*>& meshes, bool skinned)
{
    uint16_t flags = GetGeometryFlags();
    for (const cDataItemNode* mesh : meshes)
    {
        if (!Item(mesh, "vertex_pos")) flags &= ~RSD_GEOMETRY_POSITION;
        if (!Item(mesh, "vertex_nor")) flags &= ~RSD_GEOMETRY_NORMAL;
        if (!Item(mesh, "vertex_uv")) flags &= ~RSD_GEOMETRY_TEXCOORD;
        if (!Item(mesh, "triangle_indexed") && !Item(mesh, "triangle_strip_indexed"))
            flags &= ~RSD_GEOMETRY_INDEXED;
        if (!skinned) continue;
        const bool colour = Item(mesh, "color_rgb") || Item(mesh, "color_rgba");
        if (!colour) flags &= ~RSD_GEOMETRY_COLOR;
        if (colour) flags |= RSD_GEOMETRY_NORMAL;
        // Mapping is required below, so skinned geometry with at least one mesh that passes has
        // both normals and colours. Where the items are missing, FillCommonFields writes zero
        // normals and white.
        if (Item(mesh, "vertex_uv")) flags |= RSD_GEOMETRY_NORMAL | RSD_GEOMETRY_COLOR;
    }
    SetGeometryFlags(flags);
    constexpr uint16_t required = RSD_GEOMETRY_INDEXED | RSD_GEOMETRY_POSITION | RSD_GEOMETRY_TEXCOORD;
    if ((flags & required) != required)
    {
        cDebugSystem::SendToLog(0,
                                "Stream Class: '%s': Input format error! Format should at least be indexed "
                                "with pos and mapping\n",
                                GetName());
        return 0;
    }
    // Reached only with the required flags, so the layout that results has positions and mapping.
    LayOutFields(flags, skinned);
    return 1;
}

// The first pass fixes all ranges and totals, the second copies the indices. CheckFlags must have
// passed, since the position and index items are used here without a null test. A mesh with both
// kinds of indices uses its strip.
int cRSDMeshDX::BuildMeshRanges(const std::vector<const cDataItemNode*>& meshes)
{
    m_meshes.assign(meshes.size(), {});
    int indices = 0, vertices = 0;
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const cDataItem* strip = Item(meshes[m], "triangle_strip_indexed");
        const cDataItem* list = strip ? nullptr : Item(meshes[m], "triangle_indexed");
        const int count = Item(meshes[m], "vertex_pos")->GetItemCount();
        const int indexCount = strip ? strip->GetItemCount() : 3 * list->GetItemCount();
        if (strip && indexCount < 3)
            return Fail("mesh %d: a strip of %d indices holds no triangle", int(m), indexCount);
        // Tested before narrowing to 16 bits. Only the start and count of each mesh are limited
        // for indices: two meshes of 60000 are accepted, the second starting at 60000. Vertices
        // are limited in total, to 65536.
        if (indices > kMaxCount16 || vertices > kMaxCount16 || count > kMaxCount16 ||
            indexCount > kMaxCount16 || vertices + count > MAX_VERTICES)
            return Fail("mesh %d passes what 16-bit indices hold (%d vertices, %d indices before it)", int(m),
                        vertices, indices);
        tRSDMeshRange& range = m_meshes[m];
        range.firstIndex = static_cast<uint16_t>(indices);
        range.firstVertex = static_cast<uint16_t>(vertices);
        range.vertexCount = static_cast<uint16_t>(count);
        range.indexCount = static_cast<uint16_t>(indexCount);
        // Each strip index after the second adds a triangle: 5 indices make 3. A list of 12
        // indices makes 4.
        range.primitiveCount = static_cast<uint16_t>(strip ? indexCount - 2 : indexCount / 3);
        range.primitiveType = strip ? tRSDMeshRange::STRIP : tRSDMeshRange::LIST;
        indices += indexCount;
        vertices += count;
    }

    m_nVertices = vertices;
    m_indices.assign(static_cast<size_t>(indices), 0);
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const tRSDMeshRange& range = m_meshes[m];
        const cDataItem* strip = Item(meshes[m], "triangle_strip_indexed");
        const cDataItem* source = strip ? strip : Item(meshes[m], "triangle_indexed");
        const int fields = strip ? 1 : 3;
        for (int i = 0; i < range.indexCount; ++i)
        {
            // A strip item has one index per row, a list item three. Index 7 of a list is column 1
            // of row 2.
            const int value = DataItemInt(source, i % fields, i / fields);
            if (value < 0 || value >= range.vertexCount)
                return Fail("mesh %d: index %d names vertex %d of %d", int(m), i, value, range.vertexCount);
            // Items count vertices from the start of their mesh, the geometry from its own start:
            // index 5 of a mesh whose first vertex is 100 becomes 105. The vertex limit above
            // keeps the sum within 16 bits.
            m_indices[range.firstIndex + i] = static_cast<uint16_t>(value + range.firstVertex);
        }
    }
    for (auto& field : m_fields)
        field.clear();
    // Sized only now that the vertex total is known. Zero filling leaves the blend field at zero
    // until something else writes it.
    for (int kind = 0; kind < FIELD_KINDS; ++kind)
        if (m_fieldOf[kind] >= 0)
            m_fields[m_fieldOf[kind]].assign(size_t(m_fieldSize[kind]) * m_nVertices, 0);
    return 1;
}

void cRSDMeshDX::FillCommonFields(const std::vector<const cDataItemNode*>& meshes)
{
    // Null for a kind the layout lacks, which skips that field below. The pointers stay valid
    // because nothing resizes the arrays during the loop.
    uint8_t* normals = FieldData(FIELD_NORMAL);
    uint8_t* colours = FieldData(FIELD_COLOR);
    uint8_t* uvs = FieldData(FIELD_UV);
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const cDataItemNode* mesh = meshes[m];
        for (int i = 0; i < m_meshes[m].vertexCount; ++i)
        {
            // The item row counts within the mesh, the array position within the whole geometry.
            const int v = m_meshes[m].firstVertex + i;
            PutFloats(FieldData(FIELD_POSITION) + v * 12, Item(mesh, "vertex_pos"), i, 3);
            if (normals) PutFloats(normals + v * 12, Item(mesh, "vertex_nor"), i, 3);
            if (uvs) PutFloats(uvs + v * 8, Item(mesh, "vertex_uv"), i, 2);
            if (!colours) continue;
            const uint32_t colour = VertexColor(mesh, i);
            std::memcpy(colours + v * 4, &colour, sizeof colour);
        }
    }
}

void cRSDMeshDX::LogReport()
{
    const auto log = [](const char* format, auto... values)
    { cDebugSystem::SendToLog(0, format, values...); };
    // The version holds the major number above the low byte: 0x0102 prints as 1.2.
    log("Stream Class '%s' ver. %d.%d\n", GetName(), GetVersion() >> 8, GetVersion() & 0xFF);
    log("   Vertex stride: '%d'\n", int(m_nStride));
    log("   Num meshes: %d\n", GetNumMeshes());
    for (int m = 0; m < GetNumMeshes(); ++m)
    {
        log("   Mesh %d\n", m);
        log("      NumPrimitives: %d\n", int(m_meshes[m].primitiveCount));
        log("      NumVertexes: %d\n", int(m_meshes[m].vertexCount));
        log("      NumIndexes: %d\n", int(m_meshes[m].indexCount));
        log("      Striped: '%s'\n", m_meshes[m].IsStrip() ? "TRUE" : "FALSE");
    }
    log("   Num Bones: %d\n", int(GetNumBones()));
    for (int b = 0; b < GetNumBones(); ++b)
        log("      Bone '%s'\n", GetBoneName(b));
}

// Payload, after the stream-data block:
//   u32 vertex format   u32 stride   u32 vertex count V   u32 field count F   (file byte order)
//   F x { u8 size s, s x V bytes }                                             (as in memory)
//   u32 index count I (file byte order), I x u16 little-endian indices
// then the mesh records of the derived class.
int cRSDMeshDX::ReadVertexPayload(cModelFileLoad* file, bool skinned)
{
    const uint16_t flags = GetGeometryFlags();
    uint16_t required = RSD_GEOMETRY_INDEXED | RSD_GEOMETRY_POSITION | RSD_GEOMETRY_TEXCOORD;
    // Skinned payloads need the blend weights as well as the normals and colours that CheckFlags
    // sets for skinned geometry.
    if (skinned) required |= RSD_GEOMETRY_NORMAL | RSD_GEOMETRY_COLOR | RSD_GEOMETRY_WEIGHTS;
    if ((flags & required) != required)
        return Fail("geometry flags 0x%x lack what the payload needs (0x%x)", flags, required);
    // Laid out from the flags first, so the values in the file can be compared with an expected
    // format, stride and field count.
    LayOutFields(flags, skinned);

    uint32_t head[4];
    if (file->Read(head, 4) != 4) return Fail("payload ends before its vertex counts");
    const auto [format, stride, vertexCount, fieldCount] = head;
    // The stride is compared too because the format cannot show a blend field. The equal field
    // count also keeps ReadFields within m_fields.
    if (format != m_nFormat || stride != m_nStride || fieldCount != m_fields.size())
        return Fail("vertex format 0x%x, stride %u and %u fields do not match the flags 0x%x", format, stride,
                    fieldCount, flags);
    // Checked before ReadFields allocates anything. The stride equals the layout's by now, so the
    // product is the size of all field data together.
    if (vertexCount > MAX_VERTICES || uint64_t(vertexCount) * stride > file->GetRemaining())
        return Fail("%u vertices do not fit in the payload", vertexCount);
    m_nVertices = static_cast<int>(vertexCount);
    // The indices follow the fields in the file, so they are read only after every field has been.
    return ReadFields(file, vertexCount, fieldCount) && ReadIndices(file);
}

int cRSDMeshDX::ReadFields(cModelFileLoad* file, uint32_t vertexCount, uint32_t fieldCount)
{
    for (uint32_t f = 0; f < fieldCount; ++f)
    {
        // Turns the field number back into its kind. The search finds one because the field count
        // was matched to the layout; otherwise the index would pass the end of m_fieldSize.
        const int kind = int(std::find(m_fieldOf, m_fieldOf + FIELD_KINDS, int(f)) - m_fieldOf);
        unsigned char size = 0;
        if (file->Read(&size, 1) != 1) return Fail("payload ends before field %u", f);
        if (size != m_fieldSize[kind])
            return Fail("field %u has %d bytes, the layout %d", f, size, m_fieldSize[kind]);
        std::vector<uint8_t>& data = m_fields[f];
        data.resize(size_t(size) * vertexCount);
        if (file->ReadMem(data.data(), unsigned(data.size())) != data.size())
            return Fail("payload ends inside field %u", f);
    }
    return 1;
}

int cRSDMeshDX::ReadIndices(cModelFileLoad* file)
{
    uint32_t count = 0;
    if (file->Read(&count, 1) != 1) return Fail("payload ends before its index count");
    // Multiplied in 64 bits: a count of 0x80000000 would wrap to 0 in 32 bits and pass.
    if (uint64_t(count) * 2 > file->GetRemaining())
        return Fail("%u indices do not fit in the payload", count);
    std::vector<uint8_t> bytes(size_t(count) * 2);
    if (file->ReadMem(bytes.data(), unsigned(bytes.size())) != bytes.size())
        return Fail("payload ends in its indices");
    m_indices.resize(count);
    // The values are not compared with the vertex count here; CheckMeshRange does that for the
    // indices a mesh uses.
    for (uint32_t i = 0; i < count; ++i)
        m_indices[i] = LittleEndian16(&bytes[size_t(i) * 2]);
    return 1;
}

// Has to write in the order ReadVertexPayload reads, with the same widths; a change to one needs
// the same change in the other.
void cRSDMeshDX::WriteVertexPayload(cModelFileSave* file) const
{
    file->Write(uint32_t(m_nFormat));
    file->Write(uint32_t(m_nStride));
    file->Write(uint32_t(m_nVertices));
    file->Write(uint32_t(m_fields.size()));
    for (int f = 0; f < GetNumVertexFields(); ++f)
    {
        file->Write(static_cast<unsigned char>(GetVertexFieldStride(f)));
        file->WriteMem(m_fields[f].data(), unsigned(m_fields[f].size()));
    }
    file->Write(uint32_t(m_indices.size()));
    std::vector<uint8_t> bytes(m_indices.size() * 2);
    for (size_t i = 0; i < m_indices.size(); ++i)
    {
        // Low byte first, as LittleEndian16 expects: 0x1234 is stored as 0x34, 0x12.
        bytes[2 * i] = uint8_t(m_indices[i] & 0xFF);
        bytes[2 * i + 1] = uint8_t(m_indices[i] >> 8);
    }
    file->WriteMem(bytes.data(), unsigned(bytes.size()));
}

int cRSDMeshDX::CheckMeshRange(int mesh, const tRSDMeshRange& range)
{
    const bool strip = range.primitiveType == tRSDMeshRange::STRIP;
    if (!strip && range.primitiveType != tRSDMeshRange::LIST)
        return Fail("mesh %d has primitive type %u", mesh, range.primitiveType);
    // Computed as int, so a strip of one index gives -1 and is refused below instead of wrapping.
    // A list of 7 indices gives 2 but fails for its remainder.
    const int primitives = strip ? range.indexCount - 2 : range.indexCount / 3;
    if (range.primitiveCount != primitives || primitives <= 0 || (!strip && range.indexCount % 3))
        return Fail("mesh %d: %d primitives do not match its %d indices", mesh, range.primitiveCount,
                    range.indexCount);
    // The sums are int and cannot wrap at 16 bits. This test has to come before the loop, which
    // reads m_indices without a check.
    if (range.firstIndex + range.indexCount > GetNumIndexes() ||
        range.firstVertex + range.vertexCount > m_nVertices)
        return Fail("mesh %d lies outside the geometry's indices or vertices", mesh);
    for (int i = 0; i < range.indexCount; ++i)
    {
        const int index = m_indices[range.firstIndex + i];
        if (index < range.firstVertex || index >= range.firstVertex + range.vertexCount)
            return Fail("mesh %d: index %d names vertex %d outside the mesh", mesh, i, index);
    }
    return 1;
}

// Format, stride and field numbers stay as they were while the arrays are gone, so fields must be
// laid out and filled again before a vertex is read.
void cRSDMeshDX::ClearGeometry()
{
    ReleaseBuffers();
    m_fields.clear();
    m_indices.clear();
    m_meshes.clear();
    m_nVertices = 0;
    SetBones(0, nullptr, nullptr);
}

D3DPOOL cRSDMeshDX::PoolFor(int fixedPipeline) const
{
    // Software vertex processing reads the vertices with the processor, hence system memory when
    // shaders cannot run on the device. Buffers in the default pool are lost on a device reset and
    // have to be created again.
    return !fixedPipeline && !IsHardwareVS() ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
}

int cRSDMeshDX::RestoreBuffers(int fixedPipeline)
{
    CreateBuffers(
        m_nStride * unsigned(m_nVertices), unsigned(m_indices.size()), PoolFor(fixedPipeline),
        [this](uint8_t* to)
        {
            // Interleaves the arrays vertex by vertex in field order. In the 36-byte layout the
            // position is at byte 0, the normal at 12, the colour at 24 and the mapping at 28.
            for (int v = 0; v < m_nVertices; ++v)
                for (int f = 0; f < GetNumVertexFields(); ++f)
                {
                    const int size = GetVertexFieldStride(f);
                    std::memcpy(to, m_fields[f].data() + size_t(v) * size, size_t(size));
                    to += size;
                }
        },
        [this](uint16_t* to) { std::copy(m_indices.begin(), m_indices.end(), to); });
    return m_pVertexBuffer && m_pIndexBuffer;
}

void cRSDMeshDX::CreateBuffers(unsigned vertexBytes, unsigned indexCount, D3DPOOL pool,
                               const std::function<void(uint8_t*)>& fillVertices,
                               const std::function<void(uint16_t*)>& fillIndices)
{
    // The old buffers go first, so every early return below leaves null pointers, not stale
    // buffers.
    ReleaseBuffers();
    cRenderDX* device = Device();
    // Empty geometry gets no buffers, as does a call without a device.
    if (!device || !vertexBytes || !indexCount) return;
    if (Failed(
            device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, m_nFormat, pool, &m_pVertexBuffer)))
    {
        // Reset so that ReleaseBuffers does not act on a pointer from a failed creation.
        m_pVertexBuffer = nullptr;
        return;
    }
    BYTE* vertices = nullptr;
    if (!Failed(m_pVertexBuffer->Lock(0, vertexBytes, &vertices, 0)))
    {
        fillVertices(vertices);
        m_pVertexBuffer->Unlock();
    }
    if (Failed(device->CreateIndexBuffer(indexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool,
                                         &m_pIndexBuffer)))
    {
        m_pIndexBuffer = nullptr;
        return;
    }
    BYTE* indices = nullptr;
    if (Failed(m_pIndexBuffer->Lock(0, indexCount * 2, &indices, 0))) return;
    // The fill function works on a zeroed array of 16-bit values, which is then copied as bytes
    // into the locked memory.
    std::vector<uint16_t> values(indexCount);
    fillIndices(values.data());
    std::memcpy(indices, values.data(), values.size() * 2);
    m_pIndexBuffer->Unlock();
}

void cRSDMeshDX::RestoreSequentialBuffers(int vertexCount, const unsigned char* block, D3DPOOL pool)
{
    const unsigned bytes = m_nStride * unsigned(vertexCount);
    // CreateBuffers runs both functions before it returns, so the block has to stay valid only for
    // the length of this call.
    CreateBuffers(
        bytes, unsigned(vertexCount), pool,
        [block, bytes](uint8_t* to)
        {
            // Without a block all positions are zero, so each triangle has no area and draws
            // nothing until real vertices replace it.
            if (block)
                std::memcpy(to, block, bytes);
            else
                std::memset(to, 0, bytes);
        },
        [vertexCount](uint16_t* to)
        {
            // The count may be at most 65536, which makes 65535 the last index; beyond that the
            // narrowed values would start again at 0.
            for (int i = 0; i < vertexCount; ++i)
                to[i] = static_cast<uint16_t>(i);
        });
}

void cRSDMeshDX::CopyVertexBuffer(unsigned char* block, unsigned bytes) const
{
    BYTE* vertices = nullptr;
    if (!m_pVertexBuffer || Failed(m_pVertexBuffer->Lock(0, bytes, &vertices, D3DLOCK_READONLY)))
    {
        // Gives the caller defined contents, which restore as triangles without area.
        std::memset(block, 0, bytes);
        return;
    }
    std::memcpy(block, vertices, bytes);
    m_pVertexBuffer->Unlock();
}

void cRSDMeshDX::ReleaseBuffers()
{
    cRenderDX* device = Device();
    if (m_pVertexBuffer)
    {
        // Buffers are deleted through the renderer while it is there; without it, for example when
        // the geometry outlives the device, the reference is released directly.
        if (device)
            device->DeleteVertexBuffer(m_pVertexBuffer);
        else
            m_pVertexBuffer->Release();
    }
    if (m_pIndexBuffer)
    {
        if (device)
            device->DeleteIndexBuffer(m_pIndexBuffer);
        else
            m_pIndexBuffer->Release();
    }
    // Cleared so that a second call does nothing, as when the destructor runs after ClearGeometry.
    m_pVertexBuffer = nullptr;
    m_pIndexBuffer = nullptr;
}
