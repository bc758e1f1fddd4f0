// Fuzzes the mesh record reader over an exact copy of the input: the class name, the record read
// by the kind's Load (header, bone list, mesh data, links and chunks), then what a skin does with
// a loaded mesh: the bone table, bounds, ray and segment tests posed by a skeleton, chunks, the
// chunked renderer's records, a clone and saving. The first byte picks the byte order (bit 0 set:
// written big-endian); the record is the rest.
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/mesh_ext.h"
#include "quorblet/mesh_renderer.h"
#include "quorblet/mesh_rigid.h"
#include "quorblet/model_file.h"

#include "anim/skeleton_fixtures.h"
#include "mesh_ext_fuzz.h"
#include "support/fuzz_model_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace
{
const char* const kBoneNames[] = {"a", "b", "c"};

struct SkeletonDeleter
{
    void operator()(cBoneSkeleton* skeleton) const { skeleton->Destroy(); }
};

// Three bones in a chain, each turned a little, so that posing moves the vertices.
std::unique_ptr<cBoneSkeleton, SkeletonDeleter> MakeSkeleton()
{
    std::unique_ptr<cBoneSkeleton, SkeletonDeleter> skeleton(
        static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel()));
    for (int i = 0; i < 3; ++i)
    {
        auto* bone = static_cast<cBoneStatic*>(cBone::CreateModel());
        skeleton->AddBone(bone);
        bone->SetName(kBoneNames[i]);
        if (i) skeleton->GetBone(i - 1)->AddChild(bone);
        bone->SetPosRel(tVect3{0, 0.5f, 0});
    }
    skeleton->Rebuild();
    for (int i = 0; i < 3; ++i)
        skeleton->GetBone(i)->SetRotRel(tVect3{10.0f * i, 5, 0});
    return skeleton;
}

std::string SeedRecord(cModelReplicator& kind, int bigEndian)
{
    auto skeleton = MakeSkeleton();
    cMesh* mesh = CreateModelFromReplicator<cMesh>(&kind);
    const uint16_t bones = kind.IsKindOf(MODEL_REPLICATOR(cMeshBlended)) ? 3 : 1;
    mesh->SetBoneNames(kBoneNames, bones);
    mesh->CreateVertices(6);
    for (uint16_t v = 0; v < 6; ++v)
    {
        mesh->GetVertPos(v) = {float(v % 2), float(v / 2) * 0.5f, 0.1f * v};
        mesh->GetVertNor(v) = zAxis;
    }
    mesh->CreateTriList(4);
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    std::copy(std::begin(indices), std::end(indices), mesh->GetIndBuffer());
    if (auto* blended = dynamic_cast<cMeshBlended*>(mesh))
    {
        blended->CreateVertLinks();
        for (uint16_t v = 0; v < 6; ++v)
            blended->GetVertLinkBuffer()[v] =
                v % 3 ? tVertLink{0.5f, uint16_t(v / 2), uint16_t((v / 2 + 1) % 3)}
                      : tVertLink{1.0f, uint16_t(v / 2), MESH_NO_BONE};
        blended->GenerateMeshChunks();
    }
    mesh->SetBoneSkel(skeleton.get(), "fuzz");
    mesh->InitBoneLUT();
    mesh->GenerateBoundingBoxes();
    std::string bytes = test::WriteModelBytes(bigEndian, [&](cModelFileSave* stream) { mesh->Save(stream); });
    mesh->Release();
    return bytes;
}

// What a skin and a model instance do with a loaded mesh, besides what every mesh gets.
void UsePlainMesh(cMesh& mesh, cBoneSkeleton& skeleton)
{
    if (!mesh_fuzz::UseMesh(mesh, skeleton)) return;
    if (auto* blended = dynamic_cast<cMeshBlended*>(&mesh))
    {
        auto* renderer = static_cast<cMeshRenderer*>(cMRHW2_Blended::CreateModel());
        renderer->Create(blended);
        renderer->Destroy();
        blended->GenerateMeshChunks();
    }
    mesh.CreateMeshRenderer();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (cModelReplicator* kind : {&MODEL_REPLICATOR(cMeshRigid), &MODEL_REPLICATOR(cMeshRigidPrelit),
                                   &MODEL_REPLICATOR(cMeshBlended), &MODEL_REPLICATOR(cMeshBlendedPrelit)})
        for (int bigEndian : {0, 1})
            seeds.push_back(SeedRecord(*kind, bigEndian));
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto skeleton = MakeSkeleton();
    mesh_fuzz::RunRecord<cMesh>(
        data, size,
        // Extended meshes stop the program on load by design: their records have a target of their own.
        [](cMesh& mesh, cModelFileLoad* file)
        { return !mesh.IsKindOf(MODEL_REPLICATOR(cMeshRigidExt)) && mesh.Load(file); },
        [](cMesh& mesh) { UsePlainMesh(mesh, *skeleton); });
    return 0;
}
