// Triangle lists of several shapes and the decoding of strips, for the stripifier tests.
#include "strips_meshes.h"

#include <algorithm>
#include <map>
#include <random>
#include <utility>

namespace strips
{
namespace
{
// Compares vertex numbers only; two different vertices at one position would not count.
bool IsDegenerate(const tTriangle& t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

// Splits the quad along a to c. One triangle runs that diagonal from c to a and the other from a
// to c, so both are wound alike.
void AddQuad(tIndices& out, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    out.insert(out.end(), {a, b, c, a, c, d});
}

tIndices WrappedGrid(uint16_t w, uint16_t h, bool wrap)
{
    // An open grid needs one more row and column of vertices than quads; a wrapped one uses its
    // first again.
    const uint16_t columns = wrap ? w : uint16_t(w + 1);
    const uint16_t rows = wrap ? h : uint16_t(h + 1);
    // The modulo takes effect only when wrapped, where column w becomes column 0. In a 2 by 1 open
    // grid the columns number 3, and the first quad is 0, 1, 4, 3. There must be no more than
    // 65536 vertices, or numbers would repeat.
    auto at = [&](uint32_t x, uint32_t y) { return uint16_t((y % rows) * columns + x % columns); };
    tIndices out;
    for (uint16_t y = 0; y < h; ++y)
        for (uint16_t x = 0; x < w; ++x)
            AddQuad(out, at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1));
    return out;
}
} // namespace

tIndices Grid(uint16_t w, uint16_t h)
{
    return WrappedGrid(w, h, false);
}

tIndices Torus(uint16_t w, uint16_t h)
{
    return WrappedGrid(w, h, true);
}

tIndices Fan(uint16_t n, bool closed)
{
    tIndices out;
    for (uint16_t i = 0; i < n; ++i)
    {
        // An open fan uses rim vertices 1 to n + 1. A closed one ends back at vertex 1: with n = 9
        // the last triangle is 0, 9, 1.
        const uint16_t next = closed && i + 1 == n ? uint16_t(1) : uint16_t(i + 2);
        out.insert(out.end(), {0, uint16_t(i + 1), next});
    }
    return out;
}

tIndices Ribbon(uint16_t n)
{
    tIndices out;
    for (uint16_t i = 0; i < n; ++i)
    {
        // Odd triangles swap their first two indices to keep one winding: 0, 1, 2 is followed by
        // 2, 1, 3, which runs the shared edge the other way.
        if (i % 2 == 0)
            out.insert(out.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
        else
            out.insert(out.end(), {uint16_t(i + 1), i, uint16_t(i + 2)});
    }
    return out;
}

tIndices Soup(uint32_t count, uint16_t vertexCount, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> vertex(0, vertexCount - 1);
    std::map<std::pair<uint16_t, uint16_t>, int> edgeUses;
    tIndices out;
    // The limit on tries ends the loop when the edges are used up, so too few vertices give fewer
    // triangles than asked for.
    for (uint32_t tries = 0; out.size() < 3 * count && tries < 100 * count; ++tries)
    {
        const tTriangle t = {uint16_t(vertex(random)), uint16_t(vertex(random)), uint16_t(vertex(random))};
        if (IsDegenerate(t)) continue;
        // The smaller index comes first, so an edge has one key in either direction. The pair
        // refers into t, which is still alive when the map copies the key.
        auto key = [&](int k) { return std::minmax(t[k], t[(k + 1) % 3]); };
        // All three edges are checked before one is counted, so a refused triangle uses up
        // nothing.
        if (edgeUses[key(0)] >= 2 || edgeUses[key(1)] >= 2 || edgeUses[key(2)] >= 2) continue;
        for (int k = 0; k < 3; ++k)
            ++edgeUses[key(k)];
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

tIndices WildSoup(uint32_t count, uint16_t vertexCount, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> vertex(0, vertexCount - 1);
    tIndices out;
    for (uint32_t i = 0; i < 3 * count; ++i)
        out.push_back(uint16_t(vertex(random)));
    return out;
}

tIndices LoneTriangles(uint32_t count)
{
    // Vertices are numbered straight through, so beyond 21845 triangles the 16-bit numbers would
    // wrap and be shared.
    tIndices out;
    for (uint32_t i = 0; i < 3 * count; ++i)
        out.push_back(uint16_t(i));
    return out;
}

std::vector<tShape> Shapes()
{
    return {
        {"grid", Grid(9, 7)},
        {"torus", Torus(8, 6)},
        {"open fan", Fan(12, false)},
        {"closed fan", Fan(9, true)},
        {"ribbon", Ribbon(40)},
        {"soup", Soup(150, 60, 7)},
        {"sparse soup", Soup(60, 200, 11)},
        {"lone triangles", LoneTriangles(5)},
    };
}

std::vector<tTriangle> DecodeStrip(const uint16_t* indices, uint32_t count)
{
    std::vector<tTriangle> out;
    // Adding to i instead of subtracting from count keeps counts below 2 from wrapping round.
    for (uint32_t i = 0; i + 2 < count; ++i)
    {
        tTriangle t = {indices[i], indices[i + 1], indices[i + 2]};
        // Odd and even go by position in the strip, degenerate triangles included, as when
        // drawing: 0, 1, 2, 3 gives 0, 1, 2 and 2, 1, 3.
        if (i % 2 != 0) std::swap(t[0], t[1]);
        if (!IsDegenerate(t)) out.push_back(t);
    }
    return out;
}

std::vector<tTriangle> DecodeStrips(const std::vector<tIndices>& strips)
{
    std::vector<tTriangle> drawn;
    for (const tIndices& strip : strips)
    {
        // Each strip is decoded by itself, so its winding starts afresh.
        const auto triangles = DecodeStrip(strip.data(), uint32_t(strip.size()));
        drawn.insert(drawn.end(), triangles.begin(), triangles.end());
    }
    return drawn;
}

std::vector<tTriangle> DecodeList(const uint16_t* indices, uint32_t count)
{
    std::vector<tTriangle> out;
    for (uint32_t i = 0; i + 2 < count; i += 3)
    {
        const tTriangle t = {indices[i], indices[i + 1], indices[i + 2]};
        if (!IsDegenerate(t)) out.push_back(t);
    }
    return out;
}

std::vector<tTriangle> Canonical(std::vector<tTriangle> triangles, bool keepWinding)
{
    for (tTriangle& t : triangles)
    {
        // Rotation turns 5, 2, 9 into 2, 9, 5, which stays distinct from its back face 2, 5, 9;
        // sorting makes the two equal. Repeated triangles are kept, so their number counts as
        // well.
        if (keepWinding)
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        else
            std::sort(t.begin(), t.end());
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

uint32_t DegenerateCount(const uint16_t* indices, uint32_t count)
{
    uint32_t degenerate = 0;
    for (uint32_t i = 0; i + 2 < count; ++i)
        degenerate += IsDegenerate({indices[i], indices[i + 1], indices[i + 2]}) ? 1 : 0;
    return degenerate;
}
} // namespace strips
