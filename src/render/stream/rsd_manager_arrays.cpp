// cRSDManager: geometry built from raw vertex and index arrays, by class name or by the default
// stream-data class of a shader's pipeline.
#include "quorblet/data_item_file_model.h"
#include "quorblet/debug_system.h"
#include "quorblet/render.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <cstdio>
#include <cstring>

namespace
{
// Room for class name, extension and terminator; snprintf cuts longer names to fit.
constexpr size_t kClassNameSize = 256;
// Maps a colour byte to the range 0 to 1, so 255 becomes 1 and 51 becomes 0.2.
constexpr float kColorScale = 1.0f / 255.0f;

// The lit and prelit interfaces name stream-data classes no device registers: their geometry is
// the device's plain rigid or skinned class, which the stand-in pipelines of those names draw.
const struct
{
    const char* interfaceClass;
    const char* deviceClass;
} kLightingClasses[] = {
    {"RSDRigidPrelit", "RSDRigid"},     {"RSDRigidLit", "RSDRigid"},     {"RSDRigidSpec", "RSDRigid"},
    {"RSDBlendedPrelit", "RSDBlended"}, {"RSDBlendedLit", "RSDBlended"},
};

// The default class of an interface with the device's extension, unless only its lighting
// family's class is registered.
void DeviceClassName(const char* defaultClass, const char* extension, char (&name)[kClassNameSize])
{
    std::snprintf(name, sizeof name, "%s%s", defaultClass, extension);
    // An exact match wins over the lighting family. With the extension "_X", "RSDRigidLit" is
    // tried as "RSDRigidLit_X" and, if that is not registered, becomes "RSDRigid_X". A name
    // outside the table keeps its first form, and InstanceStreamData then reports it as unknown.
    if (cRenderPipelineReplicator::FindStreamReplicator(name)) return;
    for (const auto& lighting : kLightingClasses)
        if (std::strcmp(lighting.interfaceClass, defaultClass) == 0)
            std::snprintf(name, sizeof name, "%s%s", lighting.deviceClass, extension);
}

// Runs before any object is created, so bad input costs nothing to undo. Null arrays are accepted
// when their count is zero.
bool ArraysAreSound(const void* vertices, int vertexCount, _tRenderVertexType type,
                    const unsigned short* indices, int indexCount)
{
    // The range test on the type has to come first, because the type then indexes the offset
    // table. A layout without a position is refused, since BuildMesh reads positions without
    // asking Has.
    if (type < 0 || type >= RENDER_VERTEX_TYPES || vertexCount < 0 || indexCount < 0 ||
        g_VertexComponentOffset[type][VERTEX_COMPONENT_POSITION] == VERTEX_COMPONENT_ABSENT ||
        (vertexCount && !vertices) || (indexCount && !indices))
    {
        cDebugSystem::SendToLog(0,
                                "Stream data from arrays: bad arrays (layout %d, %d vertices, %d indices)\n",
                                static_cast<int>(type), vertexCount, indexCount);
        return false;
    }
    // Checks the indices of whole triangles, the same ones BuildMesh reads: with 7 indices the
    // first 6 are tested and the last is ignored.
    for (int i = 0; i < indexCount / 3 * 3; ++i)
        if (indices[i] >= vertexCount)
        {
            cDebugSystem::SendToLog(0, "Stream data from arrays: index %d names vertex %d of %d\n", i,
                                    indices[i], vertexCount);
            return false;
        }
    return true;
}

// The rows of one vertex component, read at its offset in each vertex.
class cVertexReader
{
public:
    // Keeps a pointer to the caller's vertices without copying them, so they must outlive the
    // reader.
    cVertexReader(const void* vertices, _tRenderVertexType type)
        : m_pBytes(static_cast<const unsigned char*>(vertices)), m_stride(g_RenderVertexTypeSize[type]),
          m_offsets(g_VertexComponentOffset[type])
    {
    }
    bool Has(int component) const { return m_offsets[component] != VERTEX_COMPONENT_ABSENT; }
    template <class T> T Read(int component, int vertex, int element) const
    {
        T value;
        // memcpy lets a value sit at an address that is not aligned for T. With a stride of 24 and
        // a component offset of 12, float element 1 of vertex 2 is at byte 2 * 24 + 12 + 4 = 64.
        // The component must be present; callers test Has for the optional ones.
        std::memcpy(&value, m_pBytes + vertex * m_stride + m_offsets[component] + element * sizeof(T),
                    sizeof(T));
        return value;
    }

private:
    const unsigned char* m_pBytes;
    int m_stride;
    const uint8_t* m_offsets;
};

// Stores a value at a row of an item, or of its sub-item field when it is a custom item.
template <class tItem, class tValue> void SetField(cDataItem& item, int field, int row, tValue value)
{
    cDataItem* values =
        item.GetType() == cDataItem::CUSTOM ? static_cast<cDataItemCustom&>(item).GetSubItem(field) : &item;
    // The cast is unchecked: tItem has to be the real type of the item, or of the chosen sub-item.
    // For an item that is not custom, the field number is ignored.
    static_cast<tItem*>(values)->Set(value, row);
}

// Fills an item of the key with count rows, and adds it to the mesh.
template <class Row>
void AddRows(cDataItemFile_Model& file, cDataItemNode& mesh, const char* key, int count, Row row)
{
    cDataItem* item = mesh.Add(file.GetDefPool().CreateItem(key));
    // The count is set before the callback runs, which then writes rows 0 to count - 1.
    item->SetItemCount(count);
    for (int entry = 0; entry < count; ++entry)
        row(*item, entry);
}

// Turns the arrays into an in-memory model file with one "mesh" node under the root, so that
// geometry can be built from the same kind of data tree a model file gives. Expects arrays that
// ArraysAreSound has accepted.
void BuildMesh(cDataItemFile_Model& file, const void* vertices, int vertexCount, _tRenderVertexType type,
               const unsigned short* indices, int indexCount)
{
    file.LoadHeader("", "", "Root");
    file.DeclareMesh();
    auto& mesh = static_cast<cDataItemNode&>(*file.GetDataRoot()->Add(file.GetDefPool().CreateItem("mesh")));
    const cVertexReader in(vertices, type);
    const auto floats = [&](int component, int fields)
    {
        // Component and field count are captured by value because the outer lambda's parameters
        // are gone when the returned one runs. The reader is captured by reference and lives until
        // BuildMesh ends.
        return [&in, component, fields](cDataItem& item, int vertex)
        {
            for (int field = 0; field < fields; ++field)
                SetField<cDataItemFloat>(item, field, vertex, in.Read<float>(component, vertex, field));
        };
    };
    AddRows(file, mesh, "vertex_pos", vertexCount, floats(VERTEX_COMPONENT_POSITION, 3));
    if (in.Has(VERTEX_COMPONENT_NORMAL))
        AddRows(file, mesh, "vertex_nor", vertexCount, floats(VERTEX_COMPONENT_NORMAL, 3));
    if (in.Has(VERTEX_COMPONENT_COLOR))
        AddRows(file, mesh, "color_rgba", vertexCount,
                [&in](cDataItem& item, int vertex)
                {
                    // The colour is packed with alpha in the top byte, while the item wants red,
                    // green, blue, alpha. For 0xFF804000 the shifts 16, 8 and 0 give 0x80, 0x40
                    // and 0x00 for fields 0 to 2, and the top byte gives an alpha of 1.
                    const unsigned argb = in.Read<uint32_t>(VERTEX_COMPONENT_COLOR, vertex, 0);
                    for (int field = 0, shift = 16; field < 3; ++field, shift -= 8)
                        SetField<cDataItemFloat>(item, field, vertex,
                                                 static_cast<float>((argb >> shift) & 0xFF) * kColorScale);
                    SetField<cDataItemFloat>(item, 3, vertex, static_cast<float>(argb >> 24) * kColorScale);
                });
    if (in.Has(VERTEX_COMPONENT_UV0))
        AddRows(file, mesh, "vertex_uv", vertexCount, floats(VERTEX_COMPONENT_UV0, 2));
    // Integer division drops one or two leftover indices at the end.
    AddRows(file, mesh, "triangle_indexed", indexCount / 3,
            [indices](cDataItem& item, int triangle)
            {
                for (int corner = 0; corner < 3; ++corner)
                    SetField<cDataItemInt>(item, corner, triangle,
                                           static_cast<int>(indices[triangle * 3 + corner]));
            });
    // A single bone row with a fixed name; the raw arrays carry no bone data to take one from.
    AddRows(file, mesh, "bone", 1,
            [](cDataItem& item, int) { SetField<cDataItemLiteral>(item, 0, 0, "Dummy"); });
}
} // namespace

cRSDGeometry* cRSDManager::InstanceStreamDataAndLoad(const char* className, const void* vertices,
                                                     int vertexCount, _tRenderVertexType type,
                                                     const unsigned short* indices, int indexCount)
{
    if (!ArraysAreSound(vertices, vertexCount, type, indices, indexCount)) return nullptr;
    cRSD* made = InstanceStreamData(className);
    if (!made) return nullptr;
    // The class name may belong to stream data that is not geometry. Such an object has already
    // been created and listed, so it goes through the same cleanup below as a failed Instance.
    auto* geometry = dynamic_cast<cRSDGeometry*>(made);
    if (geometry)
    {
        cDataItemFile_Model file;
        BuildMesh(file, vertices, vertexCount, type, indices, indexCount);
        // The data tree belongs to the local file and goes away on return, whatever the result.
        if (geometry->Instance(file.GetDataRoot(), nullptr)) return geometry;
    }
    else
    {
        cDebugSystem::SendToLog(0, "Stream Data class '%s' holds no geometry\n", className);
    }
    // Reached when the class is no geometry or when Instance fails. Unlisting comes before
    // destruction, as in DeleteStreamData.
    Remove(made);
    made->DeleteFunction();
    return nullptr;
}

cRSDGeometry* cRSDManager::InstanceStreamDataAndLoad(int shader, const void* vertices, int vertexCount,
                                                     _tRenderVertexType type, const unsigned short* indices,
                                                     int indexCount)
{
    // Each step of the chain from shader to interface record may yield null, and the null is
    // passed along to the test of defaultClass. The caller then gets null without a log line.
    const cShader* source = shaderManager && shader != -1 ? shaderManager->GetShader(shader) : nullptr;
    const cRenderPipeline* pipeline = source ? source->GetRenderPipeline() : nullptr;
    cRenderPipelineInterface* pipelineInterface = pipeline ? pipeline->GetPipelineInterface() : nullptr;
    const char* defaultClass = pipelineInterface ? pipelineInterface->GetReplicator()->rigidRSD : nullptr;
    if (!defaultClass || !*defaultClass) return nullptr;
    char className[kClassNameSize];
    const char* extension = render ? render->GetExtension() : nullptr;
    // A missing renderer or extension counts as an empty extension, so the plain class name is
    // looked up.
    DeviceClassName(defaultClass, extension ? extension : "", className);
    return InstanceStreamDataAndLoad(className, vertices, vertexCount, type, indices, indexCount);
}
