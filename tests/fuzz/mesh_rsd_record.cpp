// Fuzzes the RSD mesh record over an exact copy of the input: the class name (RSD kinds only), the
// mesh header, the geometry's class name and its block read by that class, then what a skin and
// a model instance do with a loaded mesh: the bone table against a skeleton, bounds, ray and
// segment tests, a clone and saving. Seeds are records saved by RSD meshes built from mesh data
// items: on the null device's geometry classes, which load without a device, and on the Direct3D
// classes, whose readers run up to the missing device. The first byte picks the byte order (bit 0
// set: written big-endian); the record is the rest.
#include "mesh_ext_fuzz.h"
#include "rsd_payload_fuzz.h"

#include "quorblet/mesh_rsd.h"

#include "anim/skeleton_fixtures.h"

namespace
{
test::SkeletonPtr MakeRSDFuzzSkeleton()
{
    test::SkeletonPtr skeleton = test::NewSkeleton();
    test::AddBone(*skeleton, "Bone", "Upper", -1);
    test::AddBone(*skeleton, "Bone", "Lower", 0, tVect3{0.5f, 0, 0});
    skeleton->Rebuild();
    skeleton->GetBone(1)->SetRotRel(tVect3{0, 0, 20});
    return skeleton;
}

// The record of an RSD mesh built on a geometry of the class from the two arms.
std::string SeedRSDRecord(const char* geometryClass, bool skinned, int bigEndian)
{
    test::SkeletonPtr skeleton = MakeRSDFuzzSkeleton();
    cDataItemFile_Model file;
    file.LoadHeader("", "", "Root");
    file.DeclareMesh();
    rsd_fuzz::AddArm(file, skinned);
    rsd_fuzz::AddArm(file, skinned);
    auto* mesh = static_cast<cMeshRSD*>(cMeshRSD::CreateModel());
    mesh->SetBoneSkel(skeleton.get(), "fuzz");
    std::string bytes(1, char(bigEndian));
    if (mesh->Create(geometryClass, file.GetDataRoot()))
        bytes = test::WriteModelBytes(bigEndian, [&](cModelFileSave* stream) { mesh->Save(stream); });
    mesh->Release();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    rsdManager = new cRSDManager;
    std::vector<std::string> seeds;
    for (int bigEndian : {0, 1})
    {
        seeds.push_back(SeedRSDRecord("RSDRigidNULL", false, bigEndian));
        seeds.push_back(SeedRSDRecord("RSDBlendedNULL", true, bigEndian));
        seeds.push_back(SeedRSDRecord("RSDRigidDX", false, bigEndian));
        seeds.push_back(SeedRSDRecord("RSDBlendedDX", true, bigEndian));
    }
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static test::SkeletonPtr skeleton = MakeRSDFuzzSkeleton();
    mesh_fuzz::RunRecord<cMeshRSD>(
        data, size, [](cMeshRSD& mesh, cModelFileLoad* file) { return mesh.Load(file); },
        [](cMeshRSD& mesh)
        {
            mesh_fuzz::UseMesh(mesh, *skeleton);
            mesh.GetDefaultShader();
        });
    return 0;
}
