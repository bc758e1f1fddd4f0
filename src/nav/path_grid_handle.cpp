// A solution of the grid finder: the request it was asked with and the paths it holds.
#include "quorblet/path_grid.h"

#include <algorithm>

// Holds one request together with the grid that answers it. The constructor and the destructor
// both go through SetGrid, which keeps the grid's list of handles in step with the handle's own
// pointer.
cPathHandle::cPathHandle(int owner, cPathGrid* grid) : cPathSolInterface(owner)
{
    SetGrid(grid);
}

cPathHandle::~cPathHandle()
{
    SetGrid(nullptr);
}

void cPathHandle::SetGrid(cPathGrid* grid)
{
    // Leaving the old grid first means that setting the same grid again does not list the handle
    // twice.
    if (m_grid) std::erase(m_grid->m_handles, this);
    m_grid = grid;
    if (m_grid) m_grid->m_handles.push_back(this);
}

void cPathHandle::Reset()
{
    m_seek.ReleaseBoth();
    m_seek.startLeaf = m_seek.goalLeaf = -1;
    m_seek.startNode = m_seek.goalNode = -1;
    m_seek.cursor = -1;
}

int cPathHandle::Empty()
{
    m_seek.beaconCount = 0;
    m_seek.nodeCount = 0;
    return 0;
}

int cPathHandle::ContinueSolution()
{
    return m_grid ? m_grid->ContinueSolution(m_seek, -1, -1, 0) : 0;
}

tVect3 cPathHandle::GetNode(int index)
{
    if (!m_grid || index < 0 || index >= m_seek.nodeCount || index >= static_cast<int>(m_seek.nodes.size()))
        return nullVect;
    const int node = m_seek.nodes[static_cast<size_t>(index)];
    if (node < 0 || node >= m_grid->NodeCount()) return nullVect;
    return m_grid->NodePos(node);
}
