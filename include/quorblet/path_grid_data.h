// The node graph of the grid path finder as it lies in memory and in the "Version 1.11" stream
// (map chunk 11, or a file of its own): nodes linked to their neighbours, each in a sector;
// beacons where sectors meet; the nodes of each level leaf; optional component labels per sector
// (chunk 14).
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

// A node; 36 bytes in the stream.
struct _tPathNod
{
    tVect3 position;
    int8_t linkCount; // 0 .. 127
    int32_t firstLink;
    uint16_t sector;
    int32_t openPos; // in the stream only: the search keeps its cells and places apart
    int32_t closedPos;
    uint16_t flags;    // PATH_NODE_* below
};

enum : uint16_t
{
    PATH_NODE_MARKED = 0x0004, // shown by the debug view
    PATH_NODE_OPEN = 0x0080,
    PATH_NODE_CLOSED = 0x0100,
    PATH_NODE_BLOCKED = 0x0800,
};

// A beacon: a node where its sector meets the sectors it leads into.
struct _tBalize
{
    int32_t node;
    int32_t sectorLinkCount;
    int32_t firstSectorLink;
};
