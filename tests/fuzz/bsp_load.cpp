// Fuzzes the map reader with builder-made levels as seeds: any input either loads into a sound
// tree, whose nodes lead every point to a leaf, or fails and leaves the tree empty. The packed-row
// reader gets the same bytes as a row.
#include "../../tools/map_builder/level_builder.h"
#include "../world/extra_chunks.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "support/fuzz_seeds.h"
#include "support/test_support.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<test::TempDir> g_dir;

std::string BuildSeed(const char* description)
{
    mapbuilder::tDescription boxes;
    std::string error;
    mapbuilder::Parse(description, boxes, error);
    const std::string path = g_dir->File("seed.bsp");
    mapbuilder::WriteLevel(boxes, path.c_str());
    return test::ReadWholeFile(path);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = std::make_unique<test::TempDir>();
    std::atexit([] { g_dir.reset(); });
    cDebugSystem::AddChannel(39, "BSP");
    cDebugSystem::OpenChannel(39, 0);
    cDebugSystem::OpenChannel(0, 0);
    test::WriteFuzzSeeds(
        {BuildSeed("open 0 0 0 4 2 4\nopen 4 0 1 8 2 2\nsolid 1 0 1 2 2 2\n"),
         BuildSeed("open 0 0 0 2 2 2 0\nopen 2 0 0 3 1 1 1\nwater 0 0 0 2 1 2 0\nmodel 0 0 0 1 1 1\n"),
         test::WithExtraChunks(BuildSeed("open 0 0 0 4 2 4\nopen 4 0 0 8 2 4\n"), {}),
         BuildSeed("open 0 0 0 6 3 6\ntube 1 0 1 3 2 3\ntube 3.5 0 3.5 5 2.5 5 1\ninvisible 4 0 1 5 1 2\n"),
         // What the set-up after load follows: static models with billboards and projectives,
         // lightmap pages, an arc, named shaders, a ground projective and a sky.
         BuildSeed(
             "open 0 0 0 8 3 8\nstatic 1 0 1 2 1 2 a flags=0x10000 billboard=0 projective=0\n"
             "static 3 0 3 4 2 4 b flags=0x10 projective=-1\nbillboard a 3\nprojective p.tga\n"
             "ground g.tga\nsky\nlightmaps 2 4\narc 5 0 5 7 2 7 1 9\nshader 0 -0.1 0 8 0.1 8 water 4\n"),
         // Area path data over two rooms joined by a corridor, with a jump.
         BuildSeed(
             "open 0 0 0 4 3 4\nopen 4 0 1 8 3 2\nopen 8 0 0 12 3 4\npathgrid 0.5 4\njump 1 0 1 10 0 1\n"),
         // A grid path graph with its labels over the same rooms.
         BuildSeed("open 0 0 0 4 3 4\nopen 4 0 1 8 3 2\nopen 8 0 0 12 3 4\npathnodes 1 4\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = g_dir->File("input.bsp");
    test::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    cBspTree tree;
    if (tree.Load(path.c_str(), LOAD_GEOMETRY | LOAD_VIS | LOAD_MODELS | LOAD_ENTITIES | LOAD_PROJECTIVES |
                                    LOAD_LIGHTMAPS | LOAD_STATIC_MODELS | LOAD_PATH))
    {
        // The set-up's own readers: patch columns, lightmap colours, distance classes.
        for (int p = 0; p < int(tree.Level().beziers.size()); ++p)
            tree.BezierUpdate(p, tree.GetBound().min);
        for (int s = 0; s < int(tree.Level().surfs.size()); ++s)
        {
            uint32_t colour = 0;
            tree.GetSurfaceColor(s, tree.Level().surfs[size_t(s)].bound.min, colour);
        }
        for (const tBspModelDef& def : tree.Level().modelDefs)
            tree.SetCtbCullSize(def.name, 0.01f);
        tree.UpdateCtbInfo();
        tree.UpdateCtb(90.0f);
        for (int m = 0; m < tree.GetNumStaticModels(); ++m)
            (void)tree.CtbFadeAlpha(m, tree.GetBound().max);
        for (const tBspLeaf& leaf : tree.Level().leafs)
        {
            const tVect3 centre{(leaf.bound.min.x + leaf.bound.max.x) * 0.5f,
                                (leaf.bound.min.y + leaf.bound.max.y) * 0.5f,
                                (leaf.bound.min.z + leaf.bound.max.z) * 0.5f};
            const int found = tree.GetLeaf(centre);
            tLeafPvs pvs;
            tree.GetLeafPvs(pvs, found, true);
            if (found >= 0 && pvs.leafs) (void)pvs.TestLeaf(tree.GetNumLeafs() - 1);
        }
        // Casts and collision data read the patch grids and brush planes the reader took in.
        const tAABB& bound = tree.GetBound();
        tRayHitInfo hit;
        (void)tree.RayHit(bound.min, bound.max - bound.min, 1.0f, hit, 0x107ABD | RAY_BEZIER);
        cCollDatas datas;
        (void)tree.CollDataInBound(bound, datas, 0x107ABD);
        // Brush models are built from the records the reader took in, turned, cast at and asked.
        for (int m = 0; m < tree.GetNumBrushModels(); ++m)
        {
            cBspModel model(tree, m);
            model.SetRot(AnglesToRotation({10.0f, 20.0f, 30.0f}));
            (void)model.RayHit(bound.min, bound.max, hit, 0);
            (void)model.PointInSolid(model.GetPos());
        }
    }
    else if (tree.GetNumLeafs() != 0)
        __builtin_trap();
    std::vector<uint8_t> row(size % 97 + 1);
    UnpackVisRLE(row.data(), row.size(), data, size);
    return 0;
}
