// Fuzzes the grass readers. The first byte picks one: the grass chunk, whose accepted settings
// are saved back, or the mask after its version word (type heights and matrix), whose accepted
// mask is looked up across and beyond a small terrain.
#include "../../tools/map_builder/grass_builder.h"
#include "../../tools/map_builder/terrain_builder.h"

#include "quorblet/terrain_grass.h"
#include "support/fuzz_seeds.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Opens the mask reader to the fuzzer.
class cFuzzGrass : public cTerrainGrass
{
public:
    using cTerrainGrass::LoadGrassMap;
};

std::string Seed(char reader, const std::vector<uint8_t>& body)
{
    return reader + test::SeedOf(body);
}

mapbuilder::tGrassDesc Desc()
{
    mapbuilder::tGrassDesc d = mapbuilder::GrassDesc(14.0f, 28, 0.2f, 0.5f, "grass/mask.msk");
    d.mask = mapbuilder::WesternHalf(d.maskWidth);
    return d;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const mapbuilder::tGrassDesc d = Desc();
    const std::vector<uint8_t> mask = mapbuilder::GrassMaskFile(d);
    test::WriteFuzzSeeds({Seed(0, mapbuilder::GrassChunk(d)),
                          Seed(0, mapbuilder::GrassChunk(d, GRASS_OLD_VERSION)),
                          Seed(1, std::vector<uint8_t>(mask.begin() + 2, mask.end()))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int reader = data[0] % 2;
    ++data;
    --size;
    cFuzzGrass grass;
    if (reader == 0)
    {
        if (!grass.Load(data, size)) return 0;
        std::vector<uint8_t> saved;
        grass.Save(saved);
        if (saved.size() != 4 + GRASS_SETTINGS_BYTES) __builtin_trap();
        return 0;
    }
    mapbuilder::tTerrainDesc t;
    t.levels = 2;
    const std::unique_ptr<cTerrain> terrain = mapbuilder::BuildTerrain(t);
    grass.SetMap(terrain.get());
    if (!grass.LoadGrassMap(data, size)) return 0;
    grass.SetMap(terrain.get());
    int found = 0;
    for (float x = -3.0f; x < 7.0f; x += 0.37f)
        found += grass.OnGrass(x, 4.0f - x) + grass.GetGrassTypeAndHeight(int(x), int(-x));
    return found < 0 ? -1 : 0;
}
