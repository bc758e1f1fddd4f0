// The RAIN chunk reader over a small level: any input is refused whole or loads into a rain whose
// leaf lists name only its streaks; what loads saves and loads again to the same bytes.
#include "../../tools/map_builder/level_builder.h"
#include "quorblet/bsp_rain.h"
#include "quorblet/debug_system.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
constexpr char kRoom[] = R"(
open 0 0 0 10 4 10
open 10 0 4 20 4 6
rain 1 0 1 9 4 9 9 shader=Rain splash=Splash distance=30
)";

struct tWorld
{
    mapbuilder::tDescription description;
    cBspTree tree;
};

tWorld& World()
{
    static tWorld* world = []
    {
        auto* made = new tWorld;
        std::string error;
        mapbuilder::Parse(kRoom, made->description, error);
        mapbuilder::cLevelBuilder(made->description).Build(made->tree.EditLevel());
        return made;
    }();
    return *world;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cDebugSystem::AddChannel(39, "BSP");
    std::vector<uint8_t> chunk = mapbuilder::RainChunk(World().description.rains, World().tree.Level());
    test::WriteFuzzSeeds(
        {test::SeedOf(chunk), test::SeedOf(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 200))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    cBspRain rain;
    rain.SetMap(&World().tree);
    if (!rain.Load(bytes.data(), bytes.size(), 0)) return rain.GetDropCount() == 0 ? 0 : (std::abort(), 0);
    for (int leaf = 0; leaf < World().tree.GetNumLeafs(); ++leaf)
        for (uint16_t drop : rain.GetLeafDrops(leaf))
            if (drop >= rain.GetDropCount()) std::abort();
    std::vector<uint8_t> saved, again;
    rain.Save(saved);
    cBspRain copy;
    copy.SetMap(&World().tree);
    if (!copy.Load(saved.data(), saved.size(), 0)) std::abort();
    copy.Save(again);
    if (again != saved) std::abort();
    rain.Scale(2.0f);
    return 0;
}
