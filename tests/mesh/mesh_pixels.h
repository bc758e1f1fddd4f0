// Pixels of the mesh draw tests: posed triangles filled by a small rasteriser on the processor,
// the pixels a frame covered, and the comparison of the two with a pixel of slack at the edges.
#pragma once

#include "mesh_fixtures.h"

#include <array>
#include <cstdint>
#include <vector>

namespace test
{
// One byte per pixel of the test window, rows from the top: 1 where covered.
using tMask = std::vector<uint8_t>;
using tTriangle = std::array<tVect3, 3>;

// An orthographic projection fitting the points (as the view turns them) into the test window.
class Projection
{
public:
    explicit Projection(const std::vector<tVect3>& points, const m4x4& view = i4x4);
    // View and projection in one, for the device's projection with an identity view.
    const m4x4& Matrix() const { return m_matrix; }
    // Screen position in pixels, rows from the top.
    tVect2 ToScreen(const tVect3& p) const;

private:
    m4x4 m_matrix;
};

// The mesh's facing triangles with every vertex posed by the skinning formula on the skeleton.
std::vector<tTriangle> PosedTriangles(cMesh& mesh, cBoneSkeleton& skeleton);
// Every corner of the triangles.
std::vector<tVect3> Corners(const std::vector<tTriangle>& triangles);

// Pixels whose centre lies inside one of the triangles, either winding.
tMask Rasterise(const std::vector<tTriangle>& triangles, const Projection& projection);
// Pixels of a read-back frame that are not the clear colour.
tMask CoveredPixels(const std::vector<uint32_t>& pixels, uint32_t clear);
// True when the pixel or one of its eight neighbours is set.
bool NearSet(const tMask& mask, int x, int y);
int CountSet(const tMask& mask);

// The drawn pixels are the expected ones but for a few per cent of the expected area, each of
// them next to a pixel the other mask covers.
void ExpectSameCoverage(const tMask& drawn, const tMask& expected);
} // namespace test
