// Light blocks as the level hands them over (the end of the LIGHT chunk): the bytes are loaded
// into a light engine bound to a small level, and a block that loads is switched, saved, its
// states saved and restored, and its lights chosen for a few boxes.
#include "../../tools/map_builder/level_builder.h"
#include "quorblet/light_engine.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr char kRoom[] = R"(
open 0 0 0 10 4 10
ambient 0.3 0.3 0.3
light sun 0 20 0 1 1 1 0 -1 0
light point 5 3 5 4 1 0.8 0.6 style=1 switch=0
light spot 2 3 2 6 1 1 1 0 -1 0 20 10 style=1 on=0 switch=3 appearance=3
light point 8 1 8 2 1 1 1 style=2 appearance=13
)";

struct tWorld
{
    mapbuilder::tDescription description;
    cBspTree tree;
    std::unique_ptr<cLightEngine> engine;
};

tWorld& World()
{
    static tWorld* world = []
    {
        auto* made = new tWorld;
        std::string error;
        mapbuilder::Parse(kRoom, made->description, error);
        mapbuilder::cLevelBuilder(made->description).Build(made->tree.EditLevel());
        made->engine = std::make_unique<cLightEngine>();
        return made;
    }();
    return *world;
}

std::vector<uint8_t> Block()
{
    mapbuilder::tLightBlockDesc lights = World().description.lights;
    mapbuilder::PairLightSurfaces(World().tree.Level(), lights);
    return mapbuilder::WriteLightBlock(lights);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<uint8_t> empty(20, 0);
    test::WriteFuzzSeeds({test::SeedOf(Block()), test::SeedOf(empty)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the input's bytes, so that a read beyond them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    cLightEngine& engine = *World().engine;
    engine.SetMap(&World().tree);
    if (!engine.Load(bytes.data(), static_cast<int>(bytes.size()))) return 0;
    for (int key = -1; key <= engine.GetStaticLightsCount(); ++key)
    {
        engine.Toggle(key);
        engine.SetAppearance(key, 3);
    }
    engine.SetTime(1.5f);
    for (int key = 0; key < engine.GetStaticLightsCount(); ++key)
        engine.UpdateStaticLight(key);
    std::vector<uint8_t> saved(size_t(engine.GetSize()));
    engine.Save(saved.data());
    std::vector<unsigned char> states;
    engine.GetLightsStates(states);
    engine.SetLightsStates(states.data(), static_cast<int>(states.size()));
    cLightEngine::m_bCastLights = 1;
    for (const tAABB& box : {tAABB({5, 1, 5}, 1.0f), tAABB({-50, 0, 0}, 0.5f), tAABB({0, 0, 0}, 1e30f)})
        engine.EnableLights(box);
    cLightEngine::m_bCastLights = 0;
    engine.EnableLights(tAABB({5, 1, 5}, 1.0f));
    engine.ResetLights();
    return 0;
}
