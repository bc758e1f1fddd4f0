// Triangle lists of several shapes for the stripifier tests, and the decoding of strips back into
// triangles to compare with them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace strips
{
using tIndices = std::vector<uint16_t>;
using tTriangle = std::array<uint16_t, 3>;

// A w by h grid of quads, two triangles each, all wound the same way.
tIndices Grid(uint16_t w, uint16_t h);
// A grid closed in both directions (a torus): every edge has two triangles.
tIndices Torus(uint16_t w, uint16_t h);
// n triangles around vertex 0; closed when the last meets the first.
tIndices Fan(uint16_t n, bool closed);
// n triangles laid out as a strip would draw them (i, i + 1, i + 2), wound alike.
tIndices Ribbon(uint16_t n);
// count random triangles over vertexCount vertices, none degenerate and no edge on more than two.
tIndices Soup(uint32_t count, uint16_t vertexCount, uint32_t seed);
// count random triangles over vertexCount vertices, with nothing ruled out: degenerate and repeated
// triangles, edges of three or more.
tIndices WildSoup(uint32_t count, uint16_t vertexCount, uint32_t seed);
// count triangles that share no vertex.
tIndices LoneTriangles(uint32_t count);

struct tShape
{
    std::string name;
    tIndices indices;
};
// One of each shape above, of moderate size.
std::vector<tShape> Shapes();

// The triangles a strip draws, degenerate ones left out; odd positions turned back to the strip's
// winding.
std::vector<tTriangle> DecodeStrip(const uint16_t* indices, uint32_t count);
// The triangles a set of strips draws, in order.
std::vector<tTriangle> DecodeStrips(const std::vector<tIndices>& strips);
// The non-degenerate triangles of a list.
std::vector<tTriangle> DecodeList(const uint16_t* indices, uint32_t count);
// Triangles sorted so that two sets compare equal when they hold the same triangles: each rotated
// to start at its smallest index (its winding kept), or with its indices sorted when winding does
// not count.
std::vector<tTriangle> Canonical(std::vector<tTriangle> triangles, bool keepWinding);
// Degenerate triangles in a strip.
uint32_t DegenerateCount(const uint16_t* indices, uint32_t count);
} // namespace strips
