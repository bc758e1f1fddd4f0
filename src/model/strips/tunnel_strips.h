// The tunneling stripifier: turns an indexed triangle list of up to TUNNEL_MAX_TRI_COUNT triangles
// into as few triangle strips as it finds, optionally joined into one. It searches the dual graph
// for alternating paths between strip ends and flips them, joining two strips at a time. All its
// working data is static: one generation at a time, on one thread.
#pragma once

#include <cstdint>

constexpr uint32_t TUNNEL_MAX_TRI_COUNT = 20480;
// The most nodes a tunnel may have, and the default of SetMaxTunnelSize.
constexpr uint32_t TUNNEL_MAX_SIZE = 80;
// The most indices one output strip may hold: its count is read back as a 16-bit value.
constexpr uint32_t TUNNEL_MAX_STRIP_INDICES = 0xFFFF;

// One output strip. The array of records and every index block come from ModelAlloc; the caller
// frees each index block and then the array with ModelFree.
struct tTunnelPrimitiveGroup
{
    uint32_t dwIndCount;
    uint16_t* pIndices;
};

// Strips of the triangle list indices[0 .. indCount): 1 with the records in groups and their count in
// groupCount; 0 with both empty when the list is refused (more than TUNNEL_MAX_TRI_COUNT triangles,
// a joined strip past TUNNEL_MAX_STRIP_INDICES) or, while exit on error is off, when an edge is
// shared by more than two triangles (with exit on error on that is fatal).
int GenerateTunnelStrips(const uint16_t* indices, uint32_t indCount, tTunnelPrimitiveGroup*& groups,
                         uint16_t& groupCount);

// Settings kept for the following generations. Defaults: max tunnel size 80 (larger values become
// 80), single strip on, ignore winding on, exit on error on.
void SetMaxTunnelSize(uint32_t size);
uint32_t GetMaxTunnelSize();
void SetTunnelSingleStrip(int on);
void SetTunnelIgnoreWinding(int on);
void SetTunnelStripExitOnError(int on);
