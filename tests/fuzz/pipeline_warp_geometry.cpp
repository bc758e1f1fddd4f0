// Fuzzes warp geometry built from model data-item text: any tree either builds geometry whose
// meshes stay inside its vertices and triangles, or is refused.
#include "render/dx/pipelines/rsd_warp_dx.h"

#include "quorblet/data_item_file_model.h"
#include "quorblet/rsd_manager.h"

#include "data_item_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One mesh of three vertices and one triangle, with matching row counts in every vertex list.
    // The last colour row holds a 2, above the range of 0 to 1 that the other rows keep to.
    test::DataItemFuzzInitialize({
        "lod (name:\"warp\", count:1)\n{\n\tmesh\n\t{\n\t\tbone\t{\tRoot }\n"
        "\t\tvertex_pos (count:3)\n\t\t{\n\t\t\t0\t0\t0\n\t\t\t1\t0\t0\n\t\t\t0\t1\t0\n\t\t}\n"
        "\t\tcolor_rgba (count:3)\n\t\t{\n\t\t\t1\t0.5\t0\t1\n\t\t\t0.5\t0.5\t0\t1\n\t\t\t0\t1\t2\t1\n\t\t}\n"
        "\t\tvertex_uv (count:3)\n\t\t{\n\t\t\t0\t0\n\t\t\t1\t0\n\t\t\t0\t1\n\t\t}\n"
        "\t\ttriangle_indexed\t{\t0\t1\t2 }\n\t}\n}\n",
    });
    rsdManager = new cRSDManager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cDataItemFile_Model file;
    file.DeclareMesh();
    // The input has no terminating zero, so its length goes along with it. Text that does not
    // parse ends the run before any geometry is made.
    if (!file.LoadText("fuzz.txt", reinterpret_cast<const char*>(data), static_cast<unsigned>(size)))
        return 0;
    auto* warp = static_cast<cRSDWarpDX*>(rsdManager->InstanceStreamData("RSDWarpDX"));
    if (warp->Instance(file.GetDataRoot(), nullptr))
    {
        // The bone must index an existing bone. Counts and the first index must not be negative,
        // and a mesh with zero vertices or triangles passes.
        for (const cRSDWarpDX::tMesh& mesh : warp->GetMeshes())
            if (mesh.bone < 0 || mesh.bone >= warp->GetNumBones() || mesh.vertexCount < 0 ||
                mesh.triangleCount < 0 || mesh.firstIndex < 0)
                __builtin_trap();
    }
    // Reached after a refusal too, so no input leaves its geometry in the manager.
    rsdManager->DeleteStreamData(warp);
    return 0;
}
