// The node table of the tunneling stripifier: one node per triangle of the generation under way,
// its neighbours across shared edges, which of those edges are strip edges, and the strip each node
// lies in with its position there. Static: one generation at a time.
#pragma once

#include "model/strips/tunnel_strips.h"

#include <bit>
#include <cstdint>

namespace tunnel
{
constexpr uint32_t MAX_NEIGHBOUR_COUNT = 3;
// The slot answer for "no such neighbour".
constexpr uint32_t NO_SLOT = MAX_NEIGHBOUR_COUNT;
// A node index that is no node: walks that start without a previous node.
constexpr uint16_t NO_NODE = 0xFFFF;

struct tNode
{
    uint32_t dwStripId;
    uint16_t wIndexInStrip;
    uint8_t bStripEdges; // bit k: the edge to neighbour k is a strip edge
    uint8_t bNeighbourCount;
    uint16_t awNeighbours[MAX_NEIGHBOUR_COUNT];

    uint32_t GetStripId() const { return dwStripId; }
    uint16_t GetIndexInStrip() const { return wIndexInStrip; }
    uint32_t GetStripEdgeCount() const { return static_cast<uint32_t>(std::popcount(bStripEdges)); }
    bool IsStripSlot(uint32_t slot) const { return (bStripEdges >> slot) & 1; }
    // The slot holding node, or NO_SLOT.
    uint32_t FindSlot(uint16_t node) const;
    // The first slot with a strip edge to a node other than from, or NO_SLOT.
    uint32_t NextStripSlot(uint16_t from) const;
};

// Counts of the generation under way.
extern uint32_t g_dwNodeCount;
extern uint32_t g_dwStripCount;
extern uint32_t g_dwNextStripId;

tNode& GetNode(uint32_t index);

// Every node a strip of its own, without neighbours; strip ids given out later start at nodeCount.
void InitNodes(uint32_t nodeCount);
// Records b as a neighbour of a while a has room.
void AddNeighbour(uint16_t a, uint16_t b);

// Cuts the strip edge between x and y; the part after the cut becomes a new strip.
void RemoveStripEdge(uint16_t x, uint16_t y);
// Joins the strip ends x and y (of different strips) into one strip.
void AddStripEdge(uint16_t x, uint16_t y);

// The nodes of the strip starting at head, in strip order, into out when not null (room for the
// strip's length); returns their count.
uint32_t CollectStrip(uint16_t head, uint16_t* out);

// Asserts the invariants of the tables: unbranched strips, consistent ids and positions, and as
// many heads and nodes as counted.
void CheckTables();
} // namespace tunnel
