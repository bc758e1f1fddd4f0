// The terrain's level of detail on a 1025 × 1025 sample colour-map terrain. A frame on the
// Direct3D device drawn from the node cache at the detail setting's screen error, against the
// same view drawn at full resolution (every cell of the blocks in the view, one mesh call a block
// with the same shader; goal >= 4). And block selection with the node-cache update for a camera
// moving and turning every frame (goal: under 1 ms on one core). Both frames report the triangles
// they draw.
#include "../tools/map_builder/terrain_builder.h"
#include "dx_bench_device.h"
#include "ratio_reporter.h"

#include "quorblet/render_camera.h"
#include "quorblet/terrain_kinds.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBlocks = 16, kLevels = 6, kCells = 1 << kLevels, kSide = kCells + 1;
constexpr int kWindow = 640;

mapbuilder::tTerrainDesc Desc()
{
    mapbuilder::tTerrainDesc d;
    d.blocksX = d.blocksZ = kBlocks;
    d.levels = kLevels;
    d.unitSize = {2.0f, 0.005f, 2.0f};
    d.height = [](int gx, int gz)
    {
        const float x = float(gx) / float(kBlocks * kCells), z = float(gz) / float(kBlocks * kCells);
        return 20000.0f + 9000.0f * std::sin(7.0f * x) * std::cos(5.0f * z) +
               4000.0f * std::sin(31.0f * x + 17.0f * z);
    };
    return d;
}

struct tScene
{
    tScene()
    {
        if (!dx.Ready()) return;
        dx.CreateManagers();
        terrain = mapbuilder::BuildTerrain(Desc());
        if (!terrain) return;
        terrain->AfterLoad(1);
        camera = render->GetCamera();
        camera.SetProjection(90.0f, 1.0f, 1.0f, 1.0f, 1500.0f);
        camera.SetZ(1.0f, 1500.0f, 1.0f, 1500.0f);
        float ground = 0.0f;
        terrain->GetHeight(eye.x, eye.z, ground);
        eye.y = ground + 30.0f;
        camera.SetPosRot(eye, eye + tVect3(1.0f, -0.25f, 1.0f), 0.0f);
        BuildFullResolution();
    }
    ~tScene()
    {
        terrain.reset();
        dx.Close();
    }
    tScene(const tScene&) = delete;
    tScene& operator=(const tScene&) = delete;
    bool Ready() const { return terrain != nullptr; }

    // Every cell of every block, in the kind's vertex layout and the same grid terms.
    void BuildFullResolution()
    {
        for (int b = 0; b < terrain->GetNumBlocks(); ++b)
        {
            tFull full;
            full.shader = terrain->GetSplitShader(b);
            const tTerBlock& block = terrain->GetBlock(b);
            for (int z = 0; z < kSide; ++z)
                for (int x = 0; x < kSide; ++x)
                    full.vertices.push_back(
                        {float((block.x << kLevels) + x), float(block.heights[z * kSide + x]),
                         float((block.z << kLevels) + z), 0xFFFFFFFFu, float(x) / kCells, float(z) / kCells});
            for (int z = 0; z < kCells; ++z)
                for (int x = 0; x < kCells; ++x)
                {
                    const uint16_t i = uint16_t(z * kSide + x);
                    for (uint16_t v : {i, uint16_t(i + kSide), uint16_t(i + 1), uint16_t(i + 1),
                                       uint16_t(i + kSide), uint16_t(i + kSide + 1)})
                        full.indices.push_back(v);
                }
            full.bound = terrain->GetBlockBound(b);
            blocks.push_back(std::move(full));
        }
    }

    struct tFull
    {
        std::vector<cColormapTerrain::tVertex> vertices;
        std::vector<uint16_t> indices;
        tAABB bound;
        int shader = -1;
    };
    bench::cBenchDeviceDX dx{"TerrainDetailBench", kWindow};
    std::unique_ptr<cTerrain> terrain;
    std::vector<tFull> blocks;
    cRenderCamera camera;
    tVect3 eye{300.0f, 0.0f, 300.0f};
};

tScene& TheScene()
{
    static tScene scene;
    return scene;
}

bool InView(const tAABB& box)
{
    const _tPlane* planes = render->GetCameraPlanes();
    for (int i = 0; i < 6; ++i)
    {
        const tVect3& n = planes[i].normal;
        const tVect3 p{n.x < 0 ? box.max.x : box.min.x, n.y < 0 ? box.max.y : box.min.y,
                       n.z < 0 ? box.max.z : box.min.z};
        if (Dot(n, p) > planes[i].d) return false;
    }
    return true;
}

// The cached triangles that face the camera and lie in the view, as the detail frame draws them.
int CountDrawnTriangles(const cTerrain& terrain)
{
    int count = 0;
    for (int i = 0; i < terrain.GetNumCachedBlocks(); ++i)
        if (InView(terrain.GetBlockBound(terrain.GetCachedBlock(i))))
            count += terrain.ForEachCachedTriangle(terrain.GetCachedBlock(i), [](auto&, auto&, auto&) {});
    return count;
}

void DetailFrame(benchmark::State& state)
{
    tScene& scene = TheScene();
    if (!scene.Ready())
    {
        state.SkipWithError("no device");
        return;
    }
    cTerrain::SetDetail(2);
    cRenderDX& dx = scene.dx.Device();
    dx.SetCamera(scene.camera);
    scene.terrain->SetVisChanged();
    scene.terrain->Mark(scene.eye);
    for (auto _ : state)
    {
        dx.BeginFrame(0xFF000000u);
        dx.SetCamera(scene.camera);
        scene.terrain->Mark(scene.eye);
        scene.terrain->Flush();
        dx.EndFrame();
        glFinish();
    }
    state.counters["triangles"] = CountDrawnTriangles(*scene.terrain);
}

void FullResolutionFrame(benchmark::State& state)
{
    tScene& scene = TheScene();
    if (!scene.Ready())
    {
        state.SkipWithError("no device");
        return;
    }
    cRenderDX& dx = scene.dx.Device();
    const tVect3 units = scene.terrain->GetUnitSizes(), pos = scene.terrain->GetPos();
    const m4x4 world(units.x, 0, 0, 0, 0, units.y, 0, 0, 0, 0, units.z, 0, pos.x, pos.y, pos.z, 1);
    int triangles = 0;
    for (auto _ : state)
    {
        triangles = 0;
        dx.BeginFrame(0xFF000000u);
        dx.SetCamera(scene.camera);
        for (tScene::tFull& block : scene.blocks)
        {
            if (!InView(block.bound)) continue;
            dx.DrawMesh(block.vertices.data(), int(block.vertices.size()), block.indices.data(),
                        int(block.indices.size()), int(block.indices.size() / 3), world, block.shader,
                        RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST);
            triangles += int(block.indices.size() / 3);
        }
        dx.EndFrame();
        glFinish();
    }
    state.counters["triangles"] = triangles;
}

// Block selection and the cache for a camera walking 0.7 units and turning 3 degrees a frame.
void SelectionMovingCamera(benchmark::State& state)
{
    auto terrain = mapbuilder::BuildTerrain(Desc());
    terrain->AfterLoad(0);
    cTerrain::SetDetail(2);
    int frame = 0;
    int64_t cached = 0;
    for (auto _ : state)
    {
        const float t = float(frame++ % 1000);
        const float angle = t * 0.052359878f;
        const tVect3 eye{200.0f + 0.7f * t, 0.0f, 300.0f + 0.5f * t};
        float ground = 0.0f;
        terrain->GetHeight(eye.x, eye.z, ground);
        terrain->UpdateBlocks({eye.x, ground + 20.0f, eye.z}, {std::cos(angle), -0.2f, std::sin(angle)},
                              90.0f, 1500.0f);
        cached += terrain->GetNodeCacheCount();
    }
    state.counters["cache items"] = double(cached) / double(std::max(frame, 1));
}
} // namespace

BENCHMARK(DetailFrame)->Apply(bench::ManyRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(FullResolutionFrame)->Apply(bench::ManyRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectionMovingCamera)->Apply(bench::Repeated)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"DetailFrame", "FullResolutionFrame",
          "terrain frame at the detail setting against full resolution (goal >= 4)", "triangles"}});
}
