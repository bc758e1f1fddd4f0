// Fuzzes the extended mesh record reader over an exact copy of the input: the class name, then
// the whole record through ReadRecord (Load stops the program by design, so it is not the entry
// here), then what the tools do with a mesh read: the bone table, bounds, posing, ray and segment
// tests, texture-coordinate optimisation, a transform, a clone and saving. The first byte picks
// the byte order (bit 0 set: written big-endian); the record is the rest.
#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/mesh_ext.h"
#include "quorblet/model_file.h"

#include "anim/skeleton_fixtures.h"
#include "mesh_ext_fuzz.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
const char* const kExtBoneNames[] = {"a", "b", "c"};

// Three bones in a chain, each turned a little, so that posing moves the vertices.
test::SkeletonPtr MakeExtFuzzSkeleton()
{
    test::SkeletonPtr skeleton = test::NewSkeleton();
    for (int i = 0; i < 3; ++i)
        test::AddBone(*skeleton, "Bone", kExtBoneNames[i], i - 1, tVect3{0, 0.5f, 0});
    skeleton->Rebuild();
    for (int i = 0; i < 3; ++i)
        skeleton->GetBone(i)->SetRotRel(tVect3{10.0f * i, 5, 0});
    return skeleton;
}

std::string SeedExtRecord(bool blended, int bigEndian)
{
    test::SkeletonPtr skeleton = MakeExtFuzzSkeleton();
    auto* mesh =
        static_cast<cMeshRigidExt*>(blended ? cMeshBlendedExt::CreateModel() : cMeshRigidExt::CreateModel());
    mesh->SetBoneNames(kExtBoneNames, blended ? 3 : 1);
    if (blended)
        static_cast<cMeshBlendedExt*>(mesh)->CreateGeometry(6, 4, false);
    else
        mesh->CreateGeometry(6, 4, true);
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    std::copy(std::begin(indices), std::end(indices), mesh->GetIndBuffer());
    for (uint16_t v = 0; v < 6; ++v)
    {
        mesh->GetVertPos(v) = {float(v % 2), float(v / 2) * 0.5f, 0.1f * v};
        mesh->GetVertNor(v) = zAxis;
        mesh->GetVertTex(v) = {3.5f * v, -2.0f * v};
        mesh->GetVertCol(v) = 0xFF203040u;
    }
    if (auto* skinned = dynamic_cast<cMeshBlendedExt*>(mesh))
        for (uint16_t v = 0; v < 6; ++v)
        {
            float* weights = skinned->GetWeightBuffer() + 4 * v;
            weights[0] = 0.5f, weights[1] = 0.3f, weights[2] = v % 2 ? 0.2f : 0.0f;
            skinned->GetBoneIndexBuffer()[v] = 0x00020100u;
        }
    mesh->SetFlags(1);
    mesh->SetBoneSkel(skeleton.get(), "fuzz");
    mesh->InitBoneLUT();
    mesh->GenerateBoundingBoxes();
    std::string bytes = test::WriteModelBytes(bigEndian, [&](cModelFileSave* stream) { mesh->Save(stream); });
    mesh->Release();
    return bytes;
}

// What a tool does with an extended mesh it has read, besides what every mesh gets.
void UseExtMesh(cMeshRigidExt& mesh, cBoneSkeleton& skeleton)
{
    if (!mesh_fuzz::UseMesh(mesh, skeleton)) return;
    cBoneStatic* const* bones = skeleton.GetBoneArray();
    mesh.CreateMeshRenderer();
    for (uint16_t v = 0; v < mesh.GetVertCount(); ++v)
    {
        mesh.GetVertPos(bones, v);
        mesh.GetVertNor(bones, v);
    }
    OptimizeExtMeshTexCoords(mesh);
    mesh.TransformGeometry(m4x4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1});
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (bool blended : {false, true})
        for (int bigEndian : {0, 1})
            seeds.push_back(SeedExtRecord(blended, bigEndian));
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static test::SkeletonPtr skeleton = MakeExtFuzzSkeleton();
    mesh_fuzz::RunRecord<cMeshRigidExt>(
        data, size, [](cMeshRigidExt& mesh, cModelFileLoad* file) { return mesh.ReadRecord(file); },
        [](cMeshRigidExt& mesh) { UseExtMesh(mesh, *skeleton); });
    return 0;
}
