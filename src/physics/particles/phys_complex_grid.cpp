// The grid compound: a 5 x 5 cloth of particles.
#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_mov.h"

namespace
{
constexpr int kGridSide = 5;
} // namespace

cPhysComplexGrid::cPhysComplexGrid()
{
    m_type |= PHYS_KIND_GRID;
}

// Adds 25 particles one unit apart, row along x and column along y, then ties them with 40
// distance links.
void cPhysComplexGrid::BuildGrid()
{
    // The solver may already hold models, so link indices are offset by their number.
    const int first = static_cast<int>(GetNumModels());
    for (int row = 0; row < kGridSide; ++row)
        for (int column = 0; column < kGridSide; ++column)
        {
            cPhysMov* particle = new cPhysMov;
            particle->SetPosition(tVect3(float(row), float(column), 0.0f));
            AddModel(particle);
        }
    // Added after the particles, so that first + i still names particle i.
    AddModel(unsigned(PHYS_KIND_GRID));

    // Links between neighbours along a row and down a column.
    const auto link = [this, first](int a, int b)
    {
        cPhysBaseLink* distance = CreatePhysLink(PHYS_LINK_DISTANCE);
        distance->SetModels(GetModel(first + a), GetModel(first + b));
        AddLink(distance);
    };
    for (int i = 0; i < kGridSide * kGridSide; ++i)
    {
        // The last column has no right neighbour and the last row none below: particle 4 links
        // only to 9, particle 20 only to 21, particle 24 starts no link.
        if (i % kGridSide != kGridSide - 1) link(i, i + 1);
        if (i < kGridSide * (kGridSide - 1)) link(i, i + kGridSide);
    }
}
