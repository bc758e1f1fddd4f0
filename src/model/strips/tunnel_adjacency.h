// The shared edges of the tunneling stripifier's triangle list: refuses an edge of more than two
// triangles and records the rest as node neighbours.
#pragma once

#include <cstdint>

namespace tunnel
{
// 0 when an edge is shared by more than two triangles (logged); else 1 with the neighbours recorded,
// each node's in increasing order. Degenerate triangles and triangles over the same three vertices
// are never neighbours (no strip step leads from one to the other). With keepWinding, triangles are
// neighbours only when they run along their shared edge in opposite directions, so that a strip
// through them keeps every triangle's winding.
int FindNeighbours(const uint16_t* indices, uint32_t triCount, bool keepWinding);
} // namespace tunnel
