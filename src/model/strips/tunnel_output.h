// Output of the tunneling stripifier: every strip of the node table written as a record of vertex
// indices, and the records joined into one strip.
#pragma once

#include "model/strips/tunnel_strips.h"

#include <cstdint>

namespace tunnel
{
// One record per strip, heads taken in node order, into a new array (ModelAlloc).
void WriteStrips(const uint16_t* indices, tTunnelPrimitiveGroup*& groups, uint16_t& groupCount);
// Joins the records into the first: the first strip, then the others from the last to the second,
// each joined by two repeated indices (plus one more where keepWinding needs the next strip to
// start at an even position). 0 when the result would pass TUNNEL_MAX_STRIP_INDICES: every record
// is then freed and the outputs are empty.
int JoinStrips(tTunnelPrimitiveGroup*& groups, uint16_t& groupCount, bool keepWinding);
// Frees every index block and the array; empties the outputs.
void FreeStrips(tTunnelPrimitiveGroup*& groups, uint16_t& groupCount);
} // namespace tunnel
