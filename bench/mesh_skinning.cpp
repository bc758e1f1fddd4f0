// Meshes on the processor: skinning many copies of the test character's blended body per frame
// through cMRSW_Blended's posing, against a straightforward loop (blend the two matrices per
// vertex, transform); and rays that miss the character tested by the several-bone mesh test,
// against brute force over every posed triangle.
#include "ratio_reporter.h"

#include "mesh/mesh_fixtures.h"

#include "quorblet/bone_static.h"
#include "quorblet/mesh_renderer.h"
#include "quorblet/model_geometry.h"

#include <vector>

namespace
{
using namespace test;

// With 8 poses taken in turn, each pose is skinned 256 / 8 = 32 times per iteration.
constexpr int kCopies = 256;
constexpr int kPoses = 8;

// The posing cMRSW_Blended::Draw runs before it hands the scratch records to the device.
struct SoftwarePosing : cMeshRenderer
{
    using cMeshRenderer::SkinIntoScratch;
    using cMeshRenderer::WriteSkinningMatrices;
};

// The character in a few poses, each a skeleton of its own with its world transforms current.
struct Scene
{
    std::vector<SkeletonPtr> skeletons;
    // A single mesh built on skeleton 0; the posing benchmarks combine it with the bones of each
    // skeleton in turn.
    MeshPtr body;

    Scene()
    {
        for (int i = 0; i < kPoses; ++i)
        {
            skeletons.push_back(BuildTestCharacterSkeleton());
            // The pose parameter runs from 10 for the first skeleton to 45 for the eighth, so the
            // poses differ.
            PoseCharacter(*skeletons.back(), 10.0f + 5.0f * i);
            // The returned matrices are ignored: the calls are there to bring each bone's world
            // transform up to date now, so that this work does not fall into the timed loops.
            for (unsigned b = 0; b < skeletons.back()->GetBoneCount(); ++b)
                skeletons.back()->GetBone(int(b))->GetTM();
        }
        body = MakeCharacterMesh(BODY, *skeletons[0]);
        cBoneStatic* const* bones = skeletons[0]->GetBoneArray();
        // The boxes are set up and then updated for skeleton 0, the pose both ray benchmarks use.
        // Rays against another skeleton would need them updated for its bones first.
        body->InitBoundingBoxes(bones);
        body->UpdateBoundingBoxes(bones);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void EnginePosing(benchmark::State& state)
{
    Scene& scene = TheScene();
    cMesh& body = *scene.body;
    for (auto _ : state)
        for (int copy = 0; copy < kCopies; ++copy)
        {
            // The matrices for this copy's skeleton must be written before the vertices are
            // skinned with them. Copy 9, for example, takes pose 9 % 8 = 1.
            SoftwarePosing::WriteSkinningMatrices(body, scene.skeletons[copy % kPoses]->GetBoneArray());
            SoftwarePosing::SkinIntoScratch(body, nullptr, body.GetVertCount());
            benchmark::DoNotOptimize(cMeshRenderer::GetScratch()[0]);
        }
}

void ReferencePosing(benchmark::State& state)
{
    Scene& scene = TheScene();
    cMesh& body = *scene.body;
    const tVertLink* links = Get<cMeshBlended>(scene.body)->GetVertLinkBuffer();
    // Allocated once outside the timed loop and overwritten by each copy, so the reference pays
    // for no allocation.
    std::vector<tVXMesh> out(body.GetVertCount());
    for (auto _ : state)
        for (int copy = 0; copy < kCopies; ++copy)
        {
            cBoneSkeleton& skeleton = *scene.skeletons[copy % kPoses];
            // Room for two matrices, indexed by the mesh's own bone numbers, so the body must not
            // use more than two bones.
            m4x4 skin[2];
            for (uint16_t b = 0; b < body.GetBoneCount(); ++b)
            {
                cBoneStatic* bone = skeleton.GetBone(body.GetBone(b));
                // With row vectors the left factor acts first: the inverse initial transform takes
                // the vertex into the bone's space, then the current transform places it in the
                // world.
                skin[b] = bone->GetInvInitTM() * bone->GetTM();
            }
            for (uint16_t v = 0; v < body.GetVertCount(); ++v)
            {
                const tVertLink& link = links[v];
                const m4x4& a = skin[link.bone0];
                // At full weight the second bone index is not looked at; a stands in for b, and
                // the blend below gives a * 1 + a * 0 = a.
                const m4x4& b = link.weight == 1.0f ? a : skin[link.bone1];
                m4x4 m;
                // Blends all 16 entries by weight: 0.75 gives three quarters of the first bone's
                // matrix and one quarter of the second's.
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        m[r][c] = a[r][c] * link.weight + b[r][c] * (1.0f - link.weight);
                out[v].pos = body.GetVertPos(v) * m;
                VectRot4x4(body.GetVertNor(v), m, out[v].nor);
                // Texture coordinates do not depend on the pose, but are copied so that each
                // output record is complete.
                out[v].u = body.GetVertTex(v).x;
                out[v].v = body.GetVertTex(v).y;
            }
            benchmark::DoNotOptimize(out.data());
        }
}

// Rays beside the character, in mesh bone 0's space.
std::vector<std::pair<tVect3, tVect3>> MissingRays(Scene& scene)
{
    // The rays are laid out in world space and moved into the space of the mesh's first bone, as
    // the mesh test is given them. The pose must be that of skeleton 0 here and in both
    // benchmarks.
    const m4x4 toBone = InvMat(scene.skeletons[0]->GetBone(scene.body->GetBone(0))->GetTM());
    std::vector<std::pair<tVect3, tVect3>> rays;
    for (int i = 0; i < 64; ++i)
    {
        // Heights run from 0 to 3.15 in steps of 0.05. Each ray stays between x = 2 and x = 3, so
        // the character has to keep clear of that strip for the rays to miss.
        const float y = 0.05f * float(i);
        rays.push_back({tVect3{3, y, -2} * toBone, tVect3{2, y, 2} * toBone});
    }
    return rays;
}

void EngineMissingRays(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Prepared ahead of the timing; one iteration then tests all 64 rays.
    const auto rays = MissingRays(scene);
    cBoneStatic* const* bones = scene.skeletons[0]->GetBoneArray();
    tVect3 point, normal;
    for (auto _ : state)
        for (const auto& [from, to] : rays)
            benchmark::DoNotOptimize(scene.body->RayHit(from, to, point, normal, bones));
}

void BruteForceMissingRays(benchmark::State& state)
{
    Scene& scene = TheScene();
    const auto rays = MissingRays(scene);
    cBoneSkeleton& skeleton = *scene.skeletons[0];
    // Undoes the transform MissingRays applied, because the posed vertices below are in world
    // space.
    const m4x4& toWorld = skeleton.GetBone(scene.body->GetBone(0))->GetTM();
    const auto triangles = FacingTriangles(*scene.body);
    std::vector<tVect3> posed(scene.body->GetVertCount());
    for (auto _ : state)
        for (const auto& [from, to] : rays)
        {
            // The whole body is posed again for every ray inside the timed loop, so the
            // brute-force time includes skinning as well as triangle tests.
            for (uint16_t v = 0; v < posed.size(); ++v)
                posed[v] = PosedByFormula(*scene.body, skeleton, v);
            int hit = 0;
            // There is no early exit: each triangle is tested even after a hit, which for rays
            // that miss is the full cost anyway.
            for (const auto& t : triangles)
                hit |= RayHitTriangle(from * toWorld, to * toWorld, posed[t[0]], posed[t[1]], posed[t[2]]);
            benchmark::DoNotOptimize(hit);
        }
}
} // namespace

// Within each pair one iteration does the same amount of work, 256 copies or 64 rays, so the times
// can be compared directly.
BENCHMARK(EnginePosing)->Apply(bench::Repeated);
BENCHMARK(ReferencePosing)->Apply(bench::Repeated);
BENCHMARK(EngineMissingRays)->Apply(bench::Repeated);
BENCHMARK(BruteForceMissingRays)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"EnginePosing", "ReferencePosing",
          "processor skinning of the body through cMRSW_Blended's posing against the reference loop (goal >= "
          "1)"},
         {"EngineMissingRays", "BruteForceMissingRays",
          "several-bone rays missing the character against brute force (goal >= 5)"}});
}
