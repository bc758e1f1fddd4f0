// Choosing the renderer lights of 2,000 drawn objects a frame among 500 static and 64 dynamic
// lights: the light engine (its grid of static lights and a four-entry heap) against a plain full
// sort of every light's weight per object. Both fill the same four records; their choices are
// compared before timing. One iteration is one frame.
#include "../tests/light/full_sort_choice.h"
#include "../tools/map_builder/light_block_writer.h"
#include "ratio_reporter.h"

#include "quorblet/light_dynamic.h"
#include "quorblet/light_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
constexpr int kObjects = 2000;
constexpr int kStatics = 500;
constexpr int kDynamics = 64;
constexpr float kExtent = 200.0f; // the scene spans -extent .. extent in x and z

struct tScene
{
    cLightEngine engine;
    std::vector<tAABB> objects;

    tScene()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> across(-kExtent, kExtent), height(0.0f, 8.0f),
            unit(-1.0f, 1.0f);
        mapbuilder::tLightBlockDesc desc;
        desc.lights.resize(kStatics);
        for (int i = 0; i < kStatics; ++i)
        {
            mapbuilder::tLightDesc& light = desc.lights[size_t(i)];
            light.type = i % 4 ? LIGHT_POINT_RADIAL : LIGHT_POINT_SPOT;
            light.position = {across(random), height(random), across(random)};
            light.range = 10.0f + 20.0f * std::abs(unit(random));
            light.direction = {0.0f, -1.0f, 0.0f};
        }
        const std::vector<uint8_t> block = mapbuilder::WriteLightBlock(desc);
        engine.SetMap(nullptr);
        engine.Load(block.data(), static_cast<int>(block.size()));
        for (int i = 0; i < kDynamics; ++i)
        {
            const int index = engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT);
            engine.SetDynamicLight(index, {across(random), height(random), across(random)},
                                   4.0f + 8.0f * std::abs(unit(random)), {1, 1, 1, 1});
        }
        for (int i = 0; i < kObjects; ++i)
            objects.emplace_back(tVect3{across(random), height(random), across(random)},
                                 0.5f + std::abs(unit(random)));
    }
};

tScene& Scene()
{
    static tScene scene;
    return scene;
}

// Both sides choose the same lights for every object, or the benchmark stops.
bool SameChoices()
{
    cLightEngine::m_bCastLights = 1;
    cLightEngine::m_bApproxDirectional = 1;
    test::cFullSortChoice peer;
    int lit = 0;
    for (const tAABB& box : Scene().objects)
    {
        int keys[cLightEngine::MAX_RENDER_LIGHTS];
        const int count = peer.Choose(Scene().engine, box, keys);
        Scene().engine.EnableLights(box);
        if (count != Scene().engine.GetLightsCount()) return false;
        for (int r = 0; r < count; ++r)
            if (keys[r] != Scene().engine.GetRenderLightRecord(r).key) return false;
        lit += count > 0;
    }
    std::printf("objects lit: %d of %d\n", lit, kObjects);
    return true;
}

void EngineChoice(benchmark::State& state)
{
    static const bool same = SameChoices();
    if (!same) return state.SkipWithError("the engine and the full sort chose differently");
    cLightEngine& engine = Scene().engine;
    for (auto _ : state)
        for (const tAABB& box : Scene().objects)
        {
            engine.EnableLights(box);
            benchmark::DoNotOptimize(engine.GetLightsCount());
        }
    state.counters["objects"] = kObjects;
}

void FullSortChoice(benchmark::State& state)
{
    static const bool same = SameChoices();
    if (!same) return state.SkipWithError("the engine and the full sort chose differently");
    test::cFullSortChoice peer;
    int keys[cLightEngine::MAX_RENDER_LIGHTS];
    for (auto _ : state)
        for (const tAABB& box : Scene().objects)
            benchmark::DoNotOptimize(peer.Choose(Scene().engine, box, keys));
    state.counters["objects"] = kObjects;
}

BENCHMARK(EngineChoice)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
BENCHMARK(FullSortChoice)->Unit(benchmark::kMicrosecond)->Apply(bench::Repeated);
} // namespace

// The full sort's frame time over the engine's (goal 5x).
int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"EngineChoice", "FullSortChoice", "light choice, engine over full sort"}});
}
