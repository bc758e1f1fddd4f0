// Fuzzes the terrain's chunk readers. The first byte picks the reader: the terrain body of either
// kind, whose accepted terrains are prepared, given the input as a packed visibility row, refined,
// queried and saved back within the input's length, or a direction or water map over a small
// terrain, then queried across and beyond it.
#include "../../tools/map_builder/terrain_blend_builder.h"
#include "../../tools/map_builder/terrain_builder.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/phys_level.h"
#include "quorblet/terrain_kinds.h"
#include "support/fuzz_seeds.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
mapbuilder::tTerrainDesc SmallTerrain(int levels)
{
    mapbuilder::tTerrainDesc d;
    d.blocksX = 2;
    d.blocksZ = 1;
    d.levels = levels;
    d.height = mapbuilder::HillHeights(100.0f, 9000.0f, 3.0f, 2.0f, 2.0f);
    d.invisible = {{1, 0, mapbuilder::TerrainCode(1, 1, 0)}};
    d.emptySquares = {};
    return d;
}

mapbuilder::tTerrainDesc BlendTerrain()
{
    mapbuilder::tTerrainDesc d = SmallTerrain(2);
    d.blend = true;
    mapbuilder::tBlendExtraDesc extra;
    extra.byteMaps.assign(2 * 5 * 5, 3);
    d.blendExtra = mapbuilder::BlendExtraBlock(extra);
    return d;
}

std::string Seed(char reader, const std::vector<uint8_t>& body)
{
    return reader + test::SeedOf(body);
}

void Query(cTerrain& terrain)
{
    const tAABB& bound = terrain.GetBound();
    float h = 0.0f;
    tVect3 n;
    tRayHitInfo hit;
    for (float t = -0.25f; t <= 1.25f; t += 0.125f)
    {
        const float x = bound.min.x + t * (bound.max.x - bound.min.x);
        const float z = bound.min.z + (1.0f - t) * (bound.max.z - bound.min.z);
        terrain.GetHeightAndNormal(x, z, h, n);
        terrain.GetDirMap(x, z);
        terrain.GetWaterMap(x, z, h);
        terrain.RayHit({x, bound.max.y, z}, {bound.max.x - x, bound.min.y, z + 3.0f}, hit);
        terrain.Point2Point({x, bound.min.y, z}, {z, bound.max.y, x});
        terrain.SetHitCache(tAABB(tVect3{x, 0.5f * (bound.min.y + bound.max.y), z}, 2.0f));
        terrain.HitCache({x, bound.max.y, z}, {x + 1.0f, bound.min.y, z + 1.0f}, hit);
    }
}

// Visibility from the input, a block update and the region queries over the whole terrain.
void Draw(cTerrain& terrain, const uint8_t* data, size_t size)
{
    const tAABB& bound = terrain.GetBound();
    terrain.SetPvsLevel(int(int8_t(data[0])));
    terrain.SetPvsPk(data, int(size));
    terrain.SetReflectionHeight(0.5f * (bound.min.y + bound.max.y));
    terrain.UpdateBlocks(bound.min, {0.6f, -0.2f, 0.77f}, 90.0f, 500.0f);
    PHYSICS::cCollDataSet set;
    terrain.CollDataInBound(bound, set);
    std::vector<tVect3> verts(256);
    std::vector<uint16_t> indices(512);
    tTerBuffer buf{0, 256, 0, 512, verts.data(), indices.data()};
    terrain.GetDrawTrisInBound(tAABB(bound.min, bound.max), buf, 1);
}

template <class Kind> int LoadBody(const uint8_t* data, size_t size)
{
    Kind terrain;
    if (!terrain.Load(data, size)) return 0;
    // A body that would prepare hundreds of megabytes of quadtree is sound but no fuzz case.
    if (terrain.GetLevels() > 10) return 0;
    terrain.AfterLoad(0);
    Query(terrain);
    Draw(terrain, data, size);
    std::vector<uint8_t> saved;
    terrain.Save(saved);
    if (saved.size() > size) __builtin_trap(); // the writer never adds to what was read
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const mapbuilder::tTerrainDesc d = SmallTerrain(2);
    test::WriteFuzzSeeds({Seed(0, mapbuilder::TerrainChunk(d)),
                          Seed(0, mapbuilder::TerrainChunk(SmallTerrain(1))),
                          Seed(1, mapbuilder::DirMapChunk(d)), Seed(2, mapbuilder::WaterMapChunk(d)),
                          Seed(3, mapbuilder::TerrainChunk(BlendTerrain()))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int reader = data[0] % 4;
    ++data;
    --size;
    if (size == 0) return 0;
    if (reader == 0) return LoadBody<cColormapTerrain>(data, size);
    if (reader == 3) return LoadBody<cBlendTerrain>(data, size);
    const mapbuilder::tTerrainDesc d = SmallTerrain(2);
    const std::unique_ptr<cTerrain> terrain = mapbuilder::BuildTerrain(d);
    terrain->AfterLoad(0);
    const int loaded = reader == 1 ? terrain->LoadDirMap(data, size) : terrain->LoadWaterMap(data, size);
    if (loaded) Query(*terrain);
    return 0;
}
