// The grass mask and the grass frame. Mask cell reads through the run-length coded matrix (the
// row runs a mask of grass patches compresses to) against a plain byte array of the same values,
// read in the order a grass cell's refill reads them (goal: at most 3 times the array's time).
// A grass frame of 102,400 blades in view on the device that draws nothing, the camera walking a
// blade a frame (fades every frame, a window step every 40 frames) with the wind turning the near
// cells, against writing the same tank data straight into the tanks with no sorting, order or
// fade bookkeeping (goal: under 4 ms a frame on one core). Both sides are checked alike first.
#include "../tests/support/test_support.h"
#include "../tools/map_builder/grass_builder.h"
#include "../tools/map_builder/terrain_builder.h"
#include "ratio_reporter.h"

#include "quorblet/file_manager.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_null.h"
#include "quorblet/rle_matrix.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain_grass.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace
{
constexpr int kMaskSide = 1024;
constexpr int kReads = 1 << 16;
constexpr int kBlades = 280; // 40 a cell side: 64 cells of 1,600 blades

// Round patches of grass of a few types and heights, as a painted mask looks.
uint8_t Patches(int x, int z)
{
    const float fx = float(x) / 64.0f, fz = float(z) / 64.0f;
    const float v = std::sin(fx * 1.7f) * std::cos(fz * 1.3f) + 0.5f * std::sin(fx * 0.9f + fz * 2.1f);
    if (v < 0.1f) return 0;
    return uint8_t((v > 0.6f ? 3 : 1) | (v > 0.9f ? 0xF0 : 0xA0));
}

struct tMaskScene
{
    cRLEMatrixData matrix;
    std::vector<uint8_t> plain;
    std::vector<std::pair<int, int>> reads;
};

tMaskScene& MaskScene()
{
    static tMaskScene* scene = []
    {
        auto* s = new tMaskScene;
        std::vector<uint32_t> values(size_t(kMaskSide) * kMaskSide);
        s->plain.resize(values.size());
        for (int z = 0; z < kMaskSide; ++z)
            for (int x = 0; x < kMaskSide; ++x)
                s->plain[size_t(z) * kMaskSide + size_t(x)] = Patches(x, z);
        std::copy(s->plain.begin(), s->plain.end(), values.begin());
        cRLEMatrixCompresor writer;
        writer.Compress(values.data(), kMaskSide, kMaskSide, 4, 8, RLE_ALLOW_ALL);
        std::vector<uint8_t> bytes;
        writer.Save(bytes, 0);
        if (!s->matrix.Load(bytes.data(), bytes.size())) std::abort();
        std::printf("grass mask: %d x %d in %zu bytes (flags %u)\n", kMaskSide, kMaskSide, bytes.size(),
                    s->matrix.GetHeader().flags);
        // Refills: a cell of 40 × 40 blades at a random place, 40 mask cells a side, row by row.
        std::mt19937 random(112);
        std::uniform_int_distribution<int> corner(0, kMaskSide - 41);
        while (int(s->reads.size()) < kReads)
        {
            const int x0 = corner(random), z0 = corner(random);
            for (int z = 0; z < 40; ++z)
                for (int x = 0; x < 40; ++x)
                    s->reads.emplace_back(x0 + x, z0 + z);
        }
        for (const auto& [x, z] : s->reads)
            if (s->matrix.GetData(x, z) != s->plain[size_t(z) * kMaskSide + size_t(x)]) std::abort();
        return s;
    }();
    return *scene;
}

void MaskGetData(benchmark::State& state)
{
    tMaskScene& s = MaskScene();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [x, z] = s.reads[i++ % s.reads.size()];
        benchmark::DoNotOptimize(s.matrix.GetData(x, z));
    }
}

void MaskPlainArray(benchmark::State& state)
{
    tMaskScene& s = MaskScene();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [x, z] = s.reads[i++ % s.reads.size()];
        benchmark::DoNotOptimize(s.plain[size_t(z) * kMaskSide + size_t(x)]);
    }
}

// A flat terrain 2048 units across with grass everywhere, the mask in a folder of its own, the
// device that draws nothing, and a grass of 280 blades across at a spacing of 0.5.
class cGrassScene
{
public:
    cGrassScene()
    {
        device.Init(nullptr, tRenderParam{});
        render = &device;
        InitPakFileManager(".zip", 2);
        shaderManager = &shaders;
        shaders.ExecuteBuffer("function GrassShader() BeginShader(); EndShader(); end");
        mapbuilder::tTerrainDesc t;
        t.blocksX = t.blocksZ = 16;
        t.levels = 6;
        t.unitSize = {2.0f, 0.01f, 2.0f};
        t.height = mapbuilder::FlatHeights(1000.0f);
        terrain = mapbuilder::BuildTerrain(t);
        terrain->AfterLoad(0);
        mapbuilder::tGrassDesc d = mapbuilder::GrassDesc(140.0f, kBlades, 0.2f, 0.5f, "mask.msk");
        const std::vector<uint8_t> mask = mapbuilder::GrassMaskFile(d);
        std::ofstream(dir.File("mask.msk"), std::ios::binary)
            .write(reinterpret_cast<const char*>(mask.data()), std::streamsize(mask.size()));
        fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
        const std::vector<uint8_t> chunk = mapbuilder::GrassChunk(d);
        if (!grass.Load(chunk.data(), chunk.size())) std::abort();
        grass.SetMap(terrain.get());
        if (!grass.Init()) std::abort();
    }
    ~cGrassScene()
    {
        shaderManager = nullptr;
        DonePakFileManager();
        render = nullptr;
    }
    cGrassScene(const cGrassScene&) = delete;
    cGrassScene& operator=(const cGrassScene&) = delete;

    // The camera high over (x, 1000), looking down the walk's way: the whole window in view.
    void Look(float x)
    {
        cRenderCamera camera = render->GetCamera();
        camera.SetProjection(120.0f, 1.0f, 1.0f, 0.1f, 2000.0f);
        camera.SetZ(0.1f, 2000.0f, 0.1f, 2000.0f);
        camera.SetPosRot({x, 70.0f, 1000.0f}, {x + 1.0f, 0.0f, 1000.0f}, 0.0f);
        render->SetCamera(camera);
    }
    // Blades grown in the window, all of it in view.
    int Blades() const
    {
        int blades = 0;
        for (int slot = 0; slot < GRASS_CELLS; ++slot)
            blades += grass.GetCell(slot).numGrass;
        return blades;
    }

    test::TempDir dir;
    cRenderNULL device;
    cShaderManager shaders;
    std::unique_ptr<cTerrain> terrain;
    cTerrainGrass grass;
};

void GrassFrame(benchmark::State& state)
{
    cGrassScene scene;
    float x = 1000.0f;
    scene.Look(x);
    scene.grass.Draw();
    if (scene.Blades() < 100000 || scene.grass.GetDrawnSlots().size() < 36) std::abort();
    for (auto _ : state)
    {
        x += 0.5f;
        if (x > 1500.0f) x = 1000.0f;
        scene.Look(x);
        scene.grass.Update(1.0f / 60.0f);
        scene.grass.Draw();
    }
    state.counters["blades"] = double(scene.Blades());
}

// A blade as the peer keeps it: the five channels of a tank in channel order.
struct tBlade
{
    float position[3];
    float size[2];
    uint32_t colour;
    float angle;
    float rect[4];
};
constexpr size_t kChannelOffset[RENDER_PTANK_CHANNELS] = {offsetof(tBlade, position), offsetof(tBlade, size),
                                                          offsetof(tBlade, colour), offsetof(tBlade, angle),
                                                          offsetof(tBlade, rect)};

// Copies count blades between a tank's channels and the peer's records, either way.
void CopyTank(cRenderParticleTank* tank, tBlade* blades, int count, bool intoTank)
{
    tRenderParticleTankLockData lock[RENDER_PTANK_CHANNELS];
    for (int c = 0; c < RENDER_PTANK_CHANNELS; ++c)
        tank->Lock(_tRenderParticleTankFlag(c), lock[c]);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < RENDER_PTANK_CHANNELS; ++c)
        {
            uint8_t* channel = static_cast<uint8_t*>(lock[c].data) + ptrdiff_t(i) * lock[c].stride;
            uint8_t* field = reinterpret_cast<uint8_t*>(&blades[i]) + kChannelOffset[c];
            const size_t bytes = size_t(g_RenderParticleTankChannelSize[c]);
            if (intoTank)
                std::memcpy(channel, field, bytes);
            else
                std::memcpy(field, channel, bytes);
        }
    tank->Unlock();
}

// The peer: each frame every cell's blades written anew into its tank, as the grass keeps them
// (positions, sizes, colours, angles, rectangles), with no order, sorting or fade bookkeeping.
void GrassWriteTanks(benchmark::State& state)
{
    cGrassScene scene;
    scene.Look(1000.0f);
    scene.grass.Draw();
    const int count = scene.grass.GetCellBlades() * scene.grass.GetCellBlades();
    std::vector<tBlade> blades(size_t(count) * GRASS_CELLS);
    for (int slot = 0; slot < GRASS_CELLS; ++slot)
        CopyTank(scene.grass.GetCell(slot).tankObject, &blades[size_t(slot * count)], count, false);
    for (auto _ : state)
    {
        for (int slot = 0; slot < GRASS_CELLS; ++slot)
        {
            cRenderParticleTank* tank = scene.grass.GetCell(slot).tankObject;
            CopyTank(tank, &blades[size_t(slot * count)], count, true);
            tank->Draw(scene.grass.GetShader());
        }
        benchmark::ClobberMemory();
    }
    state.counters["blades"] = double(scene.Blades());
}
} // namespace

BENCHMARK(MaskGetData)->Apply(bench::Repeated);
BENCHMARK(MaskPlainArray)->Apply(bench::Repeated);
BENCHMARK(GrassFrame)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(GrassWriteTanks)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"MaskGetData", "MaskPlainArray", "grass mask cell reads against a plain array (goal >= 0.33)"},
         {"GrassFrame", "GrassWriteTanks", "grass frame against writing its tanks unsorted"}});
}
