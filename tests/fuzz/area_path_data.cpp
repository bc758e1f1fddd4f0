// Area path data as the level hands them over: the bytes are loaded by a finder, and when they
// load a search, a walk, a blocker and a deflector run over them and the data are written back.
#include "nav/area_grid.h"
#include "quorblet/area_path_sol.h"
#include "quorblet/file.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
std::vector<std::string> Seeds()
{
    test::tAreaGrid rooms;
    rooms.layers = {{{"....####", "..1.#..#", ".^..#..#", "........"}, 0, 100},
                    {{"########", "####....", "####....", "####...."}, 120, 200}};
    rooms.links = {{3, 3, 0, 0x10, 1}, {1, 1, 0, 0x41, 0}};
    rooms.jumps = {{0, 0, 0, 6, 2, 1, 4}};
    test::tAreaGrid open = rooms;
    open.openAreas = true;
    open.layers[0].rows = {"........", "........", "........", "........"};
    return {test::SeedOf(rooms.Bytes()), test::SeedOf(open.Bytes())};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Exactly the input's bytes, so that a read beyond them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    cMemFile* file = cMemFile::Create(0);
    file->Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    cAreaPathFinder finder;
    const int loaded = finder.Load(file);
    file->Destroy();
    if (!loaded) return 0;

    const tVect3 a{1.0f, 0.0f, 1.0f}, b{6.0f, 3.0f, 2.0f};
    cPathSolInterface* solution = finder.CreateSolution(0);
    auto search = [&]()
    {
        if (finder.FindSolution(a, b, solution))
            for (int frame = 0; frame < 64 && !solution->Completed(); ++frame)
                finder.Update();
    };
    search(); // without blockers the straightening walks its lines on the open-cell masks
    finder.AddBlocker({{2.0f, 0.0f, 0.0f}, {3.0f, 2.0f, 1.0f}});
    finder.AddDeflector({4.0f, 1.0f, 2.0f}, 2.0f, 5.0f);
    search();
    finder.WalkDist(a, b - a, -1);
    finder.GetValidPos(b, 0);
    finder.DestroySolution(solution);
    FILE* sink = fopen("/dev/null", "wb");
    finder.Save(sink);
    if (sink) fclose(sink);
    return 0;
}
