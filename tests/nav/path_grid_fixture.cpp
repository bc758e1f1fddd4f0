/*
 * Builds one small hand-made graph and turns a graph into bytes by saving it to a temporary file
 * and reading that back, so tests can compare or damage the saved form.
 */
#include "path_grid_fixture.h"

#include "support/test_support.h"

#include <cstdio>
#include <string>

namespace test
{
cPathGridGraph SmallGraph()
{
    cPathGridGraph g;
    auto node = [](float x, int8_t links, int32_t first, uint16_t sector) {
        return _tPathNod{{x, 0.0f, 0.0f}, links, first, sector, 0, 0, 0};
    };
    g.nodes = {node(0, 1, 0, 0), node(1, 2, 1, 0), node(2, 2, 3, 1), node(3, 1, 5, 1)};
    // The runs lie end to end: node 1 owns two links from index 1, to nodes 0 and 2.
    g.nodeLinks = {1, 0, 2, 1, 3, 2};
    g.sectors = {{0, 1}, {1, 1}};
    g.beacons = {{2, 1, 0}, {2, 1, 1}};
    g.sectorLinks = {0, 1};
    g.beaconRefs = {0, 1};
    g.leaves = {{0, 2}, {2, 2}};
    g.hasLeaves = true;
    g.blockCounts.assign(4, 0);
    return g;
}

tBytes Saved(const cPathGridGraph& graph)
{
    test::TempDir dir;
    const std::string path = dir.File("grid");
    FILE* out = std::fopen(path.c_str(), "wb");
    graph.Save(out);
    std::fclose(out);
    const std::string text = test::ReadWholeFile(path);
    return tBytes(text.begin(), text.end());
}
} // namespace test
