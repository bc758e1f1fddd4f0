// The brute-force reference surface of the terrain tests.
#include "terrain_fixture.h"

#include <cmath>

namespace test
{
namespace
{
// The reference widens the vertices to double through D and stays in double until the returned
// point is narrowed again.
struct tD3
{
    double x, y, z;
};
tD3 D(const tVect3& v)
{
    return {v.x, v.y, v.z};
}
tD3 Sub(tD3 a, tD3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double DotD(tD3 a, tD3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
tD3 CrossD(tD3 a, tD3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Ignores height: the result is twice the signed area spanned by the two vectors seen from above.
double CrossXZ(tD3 a, tD3 b)
{
    return a.x * b.z - a.z * b.x;
}
} // namespace

std::vector<tRefTriangle> AllTriangles(const cTerrain& terrain)
{
    // Indexed by cell parity, then triangle. Bit 0 of a corner number steps in x and bit 1 in z,
    // so even cells are cut from corner 0 to 3 and odd ones from 1 to 2. The vertex order makes
    // all four normals point up, which the one-sided test relies on.
    static constexpr int kTris[2][2][3] = {{{0, 2, 3}, {3, 1, 0}}, {{1, 0, 2}, {2, 3, 1}}};
    std::vector<tRefTriangle> out;
    const int cells = 1 << terrain.GetLevels();
    for (int b = 0; b < terrain.GetNumBlocks(); ++b)
    {
        const tTerBlock& block = terrain.GetBlock(b);
        for (int cz = 0; cz < cells; ++cz)
            for (int cx = 0; cx < cells; ++cx)
            {
                const int bit = cx + cz * cells;
                // One bit a cell, row by row; a null pointer means no cut-outs. With 16 cells a
                // side, cell (5, 9) is bit 149: byte 18, bit 5.
                if (block.holeBits && ((block.holeBits[bit >> 3] >> (bit & 7)) & 1)) continue;
                const int gx = block.x * cells + cx, gz = block.z * cells + cz;
                tVect3 corner[4];
                for (int c = 0; c < 4; ++c)
                {
                    const int lx = cx + (c & 1), lz = cz + (c >> 1);
                    // Rows are cells + 1 samples long, because a block also stores its far edge.
                    const float h = block.heights[lz * (cells + 1) + lx];
                    corner[c] = terrain.GetPos() +
                                tVect3{float(gx + (c & 1)), h, float(gz + (c >> 1))} * terrain.GetUnitSizes();
                }
                for (const auto& t : kTris[(gx + gz) & 1])
                    out.push_back({corner[t[0]], corner[t[1]], corner[t[2]]});
            }
    }
    return out;
}

tRefHit ReferenceRayHit(const std::vector<tRefTriangle>& triangles, const cTerrain& terrain, const tVect3& s,
                        const tVect3& e, bool twoSided)
{
    // Bands in grid units: the edge measure scales with the cell area, the plane distance with |n|.
    const double band = 0.001, area = double(terrain.GetUnitSize()) * terrain.GetUnitSize();
    const tD3 ds = D(s), de = D(e);
    tRefHit best;
    for (const tRefTriangle& t : triangles)
    {
        const tD3 a = D(t.a), b = D(t.b), c = D(t.c);
        const tD3 n = CrossD(Sub(a, b), Sub(b, c));
        const double len = std::sqrt(DotD(n, n)), k = DotD(n, a);
        // Signed distances of both ends from the plane, multiplied by |n|; positive means above.
        const double f = DotD(n, ds) - k, g = DotD(n, de) - k;
        const double scale = len * terrain.GetUnitSize();
        const bool maybeAbove = f > -band * scale && g < band * scale;
        const bool maybeBelow = f < band * scale && g > -band * scale;
        // Equal distances mean a segment parallel to the plane, which would divide by zero below.
        if (!(maybeAbove || (twoSided && maybeBelow)) || f == g) continue;
        // With f = 3 and g = -1 the plane is crossed at 3 / 4 of the segment.
        const double u = f / (f - g);
        const tD3 p{ds.x + u * (de.x - ds.x), ds.y + u * (de.y - ds.y), ds.z + u * (de.z - ds.z)};
        const double edges[3] = {CrossXZ(Sub(a, p), Sub(a, b)) / area, CrossXZ(Sub(b, p), Sub(b, c)) / area,
                                 CrossXZ(Sub(c, p), Sub(c, a)) / area};
        // The three measures are positive inside the triangle, so the smallest decides: below
        // -band is outside, above band surely inside.
        const double inner = std::fmin(edges[0], std::fmin(edges[1], edges[2]));
        if (inner < -band) continue;
        const bool sureSides =
            twoSided ? (f > band * scale && g < -band * scale) || (f < -band * scale && g > band * scale)
                     : f > band * scale && g < -band * scale;
        // The nearest possible and the nearest sure crossing are kept apart, as they may belong to
        // different triangles.
        if (u < best.u)
        {
            best.possible = true;
            best.u = u;
            best.point = {float(p.x), float(p.y), float(p.z)};
        }
        if (sureSides && inner > band && u < best.sureU)
        {
            best.sure = true;
            best.sureU = u;
        }
    }
    return best;
}
} // namespace test
