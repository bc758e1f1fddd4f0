// Fuzzes the collision model record reader over an exact copy of the input: the class name, the
// mesh count and each brush or tree mesh record, then what a skin and a model instance do with a
// loaded model: binding to a skeleton, rays, points, collision data, the hit cache, bounds and
// saving. The first byte picks the byte order (bit 0 set: written big-endian); the record is the
// rest.
#include "model/mesh_coll_fixtures.h"

#include "quorblet/phys_level.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>

namespace
{
std::string SeedRecord(const char* meshClass, int bigEndian)
{
    test::SkeletonPtr skeleton = test::CollSkeleton();
    std::mt19937 random(7);
    test::cCollItems items;
    items.AddMesh(test::RandomBoxes(random, 3, 2), {"arm"});
    items.AddMesh(test::RandomBoxes(random, 8, 3), {"hand"});
    auto model = test::NewColl<cModelColl>();
    model->Create(items.Root(), *skeleton, meshClass);
    return test::CollRecordBytes(*model, bigEndian);
}

// What a skin and a model instance ask of a loaded collision model.
void UseModel(cModelColl& model, cBoneSkeleton& skeleton)
{
    if (!model.Bind(skeleton)) return;
    tMeshCollBones bones = skeleton.GetBoneArray();
    tVect3 hit, normal;
    int mesh = -1;
    const tVect3 rays[][2] = {
        {{0, 5, 0}, {0, -5, 0}}, {{-6, 0.5f, 1}, {6, 0.2f, 2}}, {{1, 1, 6}, {2, 0, -6}}};
    for (const auto& ray : rays)
    {
        model.RayHit(ray[0], ray[1], hit, normal, mesh, bones);
        model.PointInSolid(ray[0] * 0.1f, bones);
    }
    cCollDatas data;
    model.GetCollDataInBound(tAABB(nullVect, 4.0f), data, bones);
    cModelColl::EmptyHitCacheStream();
    const int handle = model.SetHitCache(tAABB({1, 0, 1}, 3.0f), bones);
    for (const auto& ray : rays)
        model.HitCache(handle, ray[0] * 0.3f, ray[1] * 0.3f, hit, normal);
    tAABB bound;
    model.GetBound(bound, bones);
    model.GetExactBound(bound, bones);
    cModelFileSave* sink = cModelFileSave::Create();
    model.Save(sink);
    sink->Destroy();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (const char* kind : {"MeshCollBrush", "MeshCollBsp"})
        for (int bigEndian : {0, 1})
            seeds.push_back(SeedRecord(kind, bigEndian));
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static test::SkeletonPtr skeleton = test::CollSkeleton();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto model = test::ReadCollRecord<cModelColl>(bytes)) UseModel(*model, *skeleton);
    return 0;
}
