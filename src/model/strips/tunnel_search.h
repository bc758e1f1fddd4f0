// Tunnels of the tunneling stripifier: alternating paths of non-strip and strip edges between the
// free ends of two strips, found breadth-first and flipped to join the two strips.
#pragma once

#include <cstdint>

namespace tunnel
{
// Entries of the breadth-first search tree; a search that fills it stops growing.
constexpr uint32_t SEARCHTREE_SIZE = 61440;

// Searches from the strip ends and lone triangles for a tunnel of at most maxSize nodes, starting at
// the node cursor and going round all nodes in increasing order when forward and in decreasing
// order otherwise; true with the tunnel kept as the current one and cursor at the node it starts
// from. Going on from the last root instead of from the first spares the roots that failed before
// a search each.
bool FindTunnel(bool forward, uint32_t maxSize, uint32_t& cursor);
// Flips the current tunnel: its strip edges become non-strip edges and its other edges strip edges.
void ApplyTunnel();
} // namespace tunnel
