// A small grid path graph and the bytes it saves as.
#pragma once

#include "quorblet/path_grid_graph.h"

#include <cstdint>
#include <vector>

namespace test
{
using tBytes = std::vector<uint8_t>;

// Four nodes in two sectors joined by the beacon at node 2; two level leaves.
cPathGridGraph SmallGraph();
tBytes Saved(const cPathGridGraph& graph);
} // namespace test
