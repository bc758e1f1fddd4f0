// The mesh pixel fixtures.
#include "mesh_pixels.h"

#include "render_dx/dx_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace test
{
namespace
{
// Differing pixels allowed, as a share of the expected area: ties at exact pixel centres.
constexpr float kMeshPixelsEdgeShare = 0.03f;
// Twice the screen area, in square pixels, under which a triangle counts as seen edge-on.
constexpr float kMeshPixelsEdgeOnArea = 1e-3f;

// Gives twice the signed area of triangle a, b, p: the sign tells on which side of the line ab the
// point lies, and 0 means on it. With a (0, 0), b (4, 0) and p (0, 3) it is 4 * 3 - 0 * 0 = 12,
// twice the area of 6.
float MeshPixelsEdge(const tVect2& a, const tVect2& b, const tVect2& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

std::vector<tVect3> MeshPixelsTurned(const std::vector<tVect3>& points, const m4x4& view)
{
    std::vector<tVect3> turned;
    for (const tVect3& p : points)
        turned.push_back(p * view);
    return turned;
}
} // namespace

// The points are turned by the view before the box is fitted, so the box is the one seen on
// screen. Vectors multiply from the left, so in the product the view acts first and the fit
// second.
Projection::Projection(const std::vector<tVect3>& points, const m4x4& view)
    : m_matrix(view * FitView(MeshPixelsTurned(points, view)))
{
}

tVect2 Projection::ToScreen(const tVect3& p) const
{
    const tVect3 clip = p * m_matrix;
    // Clip x from -1 to 1 spreads over the window's width, and y is flipped because rows run from
    // the top: clip y 1 lands on row 0, clip y 0 on the middle row. No division by w is needed,
    // the projection being orthographic.
    return {(clip.x + 1) * 0.5f * kWindowSize, (1 - clip.y) * 0.5f * kWindowSize};
}

std::vector<tTriangle> PosedTriangles(cMesh& mesh, cBoneSkeleton& skeleton)
{
    // Posed in vertex order, so the triangles' vertex numbers index this list directly.
    std::vector<tVect3> posed;
    for (uint16_t v = 0; v < mesh.GetVertCount(); ++v)
        posed.push_back(PosedByFormula(mesh, skeleton, v));
    std::vector<tTriangle> triangles;
    for (const auto& t : FacingTriangles(mesh))
        triangles.push_back({posed[t[0]], posed[t[1]], posed[t[2]]});
    return triangles;
}

std::vector<tVect3> Corners(const std::vector<tTriangle>& triangles)
{
    std::vector<tVect3> corners;
    for (const tTriangle& t : triangles)
        corners.insert(corners.end(), t.begin(), t.end());
    return corners;
}

tMask Rasterise(const std::vector<tTriangle>& triangles, const Projection& projection)
{
    // Triangles are merged without depth: a pixel under several of them is set once, as in a frame
    // whose covered pixels are merely counted.
    tMask mask(kWindowSize * kWindowSize, 0);
    for (const tTriangle& t : triangles)
    {
        const tVect2 a = projection.ToScreen(t[0]), b = projection.ToScreen(t[1]),
                     c = projection.ToScreen(t[2]);
        // A triangle seen edge-on covers nothing.
        if (std::fabs(MeshPixelsEdge(a, b, c)) < kMeshPixelsEdgeOnArea) continue;
        for (int y = 0; y < kWindowSize; ++y)
            for (int x = 0; x < kWindowSize; ++x)
            {
                const tVect2 p{float(x), float(y)}; // Direct3D samples pixels at whole coordinates
                const float e0 = MeshPixelsEdge(a, b, p), e1 = MeshPixelsEdge(b, c, p),
                            e2 = MeshPixelsEdge(c, a, p);
                // All three edges must agree in sign, whichever it is, so both windings fill. A
                // zero counts as inside, so a pixel exactly on a shared edge belongs to both
                // triangles.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                    mask[y * kWindowSize + x] = 1;
            }
    }
    return mask;
}

tMask CoveredPixels(const std::vector<uint32_t>& pixels, uint32_t clear)
{
    tMask mask;
    for (uint32_t pixel : pixels)
        mask.push_back(pixel != clear);
    return mask;
}

bool NearSet(const tMask& mask, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx, ny = y + dy;
            // Neighbours outside the window are skipped, so the corner pixel 0, 0 looks at four
            // cells instead of nine.
            if (nx >= 0 && ny >= 0 && nx < kWindowSize && ny < kWindowSize && mask[ny * kWindowSize + nx])
                return true;
        }
    return false;
}

int CountSet(const tMask& mask)
{
    return static_cast<int>(std::count(mask.begin(), mask.end(), 1));
}

void ExpectSameCoverage(const tMask& drawn, const tMask& expected)
{
    const int area = CountSet(expected);
    // Without this floor two empty masks would agree and pass.
    EXPECT_GT(area, 30) << "the mesh must fill part of the view";
    int differences = 0;
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x)
        {
            const int i = y * kWindowSize + x;
            if (drawn[i] == expected[i]) continue;
            ++differences;
            // A surplus drawn pixel must touch the expected mask, a missing one the drawn mask, so
            // an isolated speck or hole fails even when the total is within the share.
            EXPECT_TRUE(NearSet(drawn[i] ? expected : drawn, x, y)) << "pixel " << x << ", " << y;
        }
    // The limit grows with the mesh: an expected area of 1010 pixels allows 30 differences.
    EXPECT_LE(differences, kMeshPixelsEdgeShare * float(area))
        << CountSet(drawn) << " drawn, " << area << " expected";
}
} // namespace test
