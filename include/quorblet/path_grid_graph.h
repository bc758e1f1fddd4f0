// cPathGridGraph: the grid path finder's node graph and its "Version 1.11" stream. Load checks
// every index against the array it points into and clears the search state a writer may have
// left in the nodes, so a graph that loads can be searched without further checks.
#pragma once

#include "quorblet/path_grid_data.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cFile;

// A run of consecutive entries of another array.
struct tPathRange
{
    int32_t first;
    int32_t count;
};

class cPathGridGraph
{
public:
    // Reads the stream at the file's position; 1 on success. A short read or an index that points
    // outside its array gives 0 and leaves the graph empty.
    int Load(cFile* file);
    // Writes the stream; stops silently at the first short write. An empty graph writes the
    // version text alone.
    void Save(FILE* stream) const;
    // The component labels (chunk 14): one byte per sector; 1 when all arrived.
    int LoadExtra(cFile* file);
    int SaveExtra(FILE* stream) const;
    // Reads an old-format file (40-byte nodes, no version text, no leaf ranges) and rewrites the
    // same path in the current format; 1 on success.
    int Convert(const char* path);
    void Reset();
    // Multiplies every node position by a factor.
    void Scale(float factor);

    int NodeCount() const { return static_cast<int>(nodes.size()); }
    bool HasLeaves() const { return hasLeaves; }

    std::vector<_tPathNod> nodes;
    std::vector<int32_t> nodeLinks;  // the linked nodes of each node's run
    std::vector<tPathRange> sectors; // each sector's run of beacon references
    std::vector<_tBalize> beacons;
    std::vector<int32_t> sectorLinks; // the sectors of each beacon's run
    std::vector<int32_t> beaconRefs;  // the beacons of each sector's run
    std::vector<tPathRange> leaves;   // each level leaf's run of nodes
    std::vector<int32_t> blockCounts; // per node, never stored
    std::vector<int8_t> labels;       // per sector, only with chunk 14
    bool hasLeaves = false;           // a converted graph has no leaf section

private:
    bool ReadGraph(cFile& file, bool oldNodes);
    bool Check() const;
    void ClampLeaves();
    void ClearSearchState();
};
