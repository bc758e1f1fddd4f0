// Fuzzes the water and mirror stream-data payload after a valid stream-data block, in either byte
// order: byte 0 picks it (bit 0 set: big-endian). An accepted payload is checked against its
// arrays and every mesh is clipped at a plane through its middle.
#include "anim/skeleton_fixtures.h"
#include "quorblet/data_item.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/model_file.h"
#include "quorblet/rsd_manager.h"
#include "render/dx/stream/rsd_pertrr_dx.h"
#include "rsd_payload_fuzz.h"
#include "support/fuzz_model_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <string>

namespace
{
// A quad on bone "Water" crossing z = 0, as a triangle list and (striped) a strip.
void AddPertRRQuad(cDataItemFile_Model& file, bool striped)
{
    auto& mesh = static_cast<cDataItemNode&>(*file.GetDataRoot()->Add(file.GetDefPool().CreateItem("mesh")));
    // Sets the row count before the caller fills the item, because each later Set names the row it
    // writes. The result is the base type, so callers cast it to the kind that their key stands
    // for.
    const auto add = [&](const char* key, int rows)
    {
        cDataItem* item = mesh.Add(file.GetDefPool().CreateItem(key));
        item->SetItemCount(rows);
        return item;
    };
    static_cast<cDataItemLiteral*>(add("bone", 1))->Set("Water", 0);
    auto* positions = static_cast<cDataItemCustom*>(add("vertex_pos", 4));
    auto* normals = static_cast<cDataItemCustom*>(add("vertex_nor", 4));
    auto* uvs = static_cast<cDataItemCustom*>(add("vertex_uv", 4));
    for (int v = 0; v < 4; ++v)
    {
        // Corners 0 to 3 come out as (0,0,-1), (0,1,1), (1,0,1) and (1,1,-1): the two ends of one
        // diagonal lie below z = 0 and the two ends of the other above it.
        const float x = float(v / 2), y = float(v % 2), position[3] = {x, y, x == y ? -1.0f : 1.0f};
        const float normal[3] = {0, 1, 0}, uv[2] = {x, y};
        for (int f = 0; f < 3; ++f)
        {
            static_cast<cDataItemFloat*>(positions->GetSubItem(f))->Set(position[f], v);
            static_cast<cDataItemFloat*>(normals->GetSubItem(f))->Set(normal[f], v);
        }
        for (int f = 0; f < 2; ++f)
            static_cast<cDataItemFloat*>(uvs->GetSubItem(f))->Set(uv[f], v);
    }
    // Both triangles share the edge between corners 1 and 2 and have one corner at z = -1, so each
    // of them is cut by z = 0.
    auto* triangles = static_cast<cDataItemCustom*>(add("triangle_indexed", 2));
    const int corners[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 3; ++c)
            static_cast<cDataItemInt*>(triangles->GetSubItem(c))->Set(corners[t][c], t);
    // The strip 0, 1, 2, 3 describes the same two triangles as the list, since every second
    // triangle of a strip swaps its winding: (0,1,2), then (2,1,3).
    if (!striped) return;
    auto* strip = static_cast<cDataItemInt*>(add("triangle_strip_indexed", 4));
    for (int i = 0; i < 4; ++i)
        strip->Set(i, i);
}

std::string PertRRSeed(bool bigEndian, bool striped)
{
    return rsd_fuzz::SavedPayload(
        "RSDPertRRDX", bigEndian, [striped](cDataItemFile_Model& file) { AddPertRRQuad(file, striped); },
        nullptr);
}

void ClipEveryMesh(const cRSDPertRRDX& geometry)
{
    for (const tPertRRMesh& mesh : geometry.GetMeshes())
    {
        // Tested before the clip, which is handed this vertex range to work on. A range may end
        // exactly at the vertex count, but a bone must be below the bone count.
        if (mesh.bone >= geometry.GetNumBones() ||
            mesh.firstVertex + mesh.vertexCount > geometry.GetNumVertices())
            __builtin_trap();
        const tPertRRClipOutput out = cPertRRClipWorkspace::ClipNear(
            geometry.GetAnimatedVertices(), mesh.firstVertex, mesh.vertexCount, geometry.GetClipIndices(mesh),
            geometry.GetClipIndexCount(mesh), i4x4);
        // Clipped indices count within the output's own vertices, not the geometry's, so they are
        // held against out.vertexCount. A mesh clipped away entirely has no indices and passes.
        for (int i = 0; i < out.indexCount; ++i)
            if (out.indices[i] >= out.vertexCount) __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Has to exist before the first input, because each run takes its geometry from this manager
    // and hands it back.
    rsdManager = new cRSDManager;
    test::FuzzInitialize({PertRRSeed(false, false), PertRRSeed(true, false), PertRRSeed(false, true)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte for the order and at least one byte of payload.
    if (size < 2) return 0;
    const test::cFuzzModelStream payload(data, size);
    auto* geometry = static_cast<cRSDPertRRDX*>(rsdManager->InstanceStreamData("RSDPertRRDX"));
    if (geometry->Load(payload.Stream())) ClipEveryMesh(*geometry);
    // The byte order is a static setting, so it is put back to little-endian after accepted and
    // refused payloads alike. Otherwise a big-endian input would affect the run after it.
    cModelFileSave::SetBigEndian(0);
    rsdManager->DeleteStreamData(geometry);
    return 0;
}
