// The faces of the Striper and their neighbours across each edge.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace striper
{
constexpr uint32_t NO_FACE = 0xFFFFFFFF;

struct tFace
{
    std::array<uint16_t, 3> v;
    // The face across the edge from v[k] to v[(k + 1) % 3], or NO_FACE.
    std::array<uint32_t, 3> neighbour;
};

// The non-degenerate triangles of the list with their neighbours. One-sided, a neighbour runs
// along the shared edge the other way (both wound alike); an edge of more than two faces pairs
// each face with the first other one that fits. Faces over the same three vertices are never
// neighbours.
std::vector<tFace> BuildFaces(const uint16_t* indices, uint32_t faceCount, bool oneSided);
} // namespace striper
