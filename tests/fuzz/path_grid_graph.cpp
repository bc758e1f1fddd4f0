// Grid path graphs as the level hands them over (map chunk 11): the bytes are loaded, and a graph
// that loads is written back, given component labels from the same bytes and loaded into a finder
// (which measures its links).
#include "nav/path_grid_fixture.h"
#include "quorblet/file.h"
#include "quorblet/path_grid.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cPathGridGraph unlabelled = test::SmallGraph();
    unlabelled.leaves.clear();
    test::WriteFuzzSeeds(
        {test::SeedOf(test::Saved(test::SmallGraph())), test::SeedOf(test::Saved(unlabelled))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Exactly the input's bytes, so that a read beyond them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    cMemFile* file = cMemFile::Create(0);
    file->Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    cPathGridGraph graph;
    if (graph.Load(file))
    {
        file->Seek(0, 0);
        graph.LoadExtra(file);
        FILE* sink = std::fopen("/dev/null", "wb");
        graph.Save(sink);
        graph.SaveExtra(sink);
        if (sink) std::fclose(sink);
        file->Seek(0, 0);
        cPathGrid grid;
        grid.Load(file);
    }
    file->Destroy();
    return 0;
}
