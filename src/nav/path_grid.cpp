// The grid finder's lifetime, its graph through the finder interface, distances and snapping.
#include "quorblet/path_grid.h"

#include "quorblet/file.h"

#include <algorithm>
#include <cmath>
#include <limits>

int cPathGrid::m_called = 0;
int cPathGrid::m_doTrace = 0;
int cPathGrid::m_DrawGrid = 0;
// DrawGrid marks these two nodes, and takes node 0 where the graph has no such index.
int cPathGrid::m_stDeb = 4406;
int cPathGrid::m_edDeb = 4385;

cPathGrid::cPathGrid()
    : m_nodeQueue(m_pool, 2000), m_beaconQueue(m_pool, 2000), m_distanceQueue(m_pool, 2000),
      m_nodeClosed(m_pool, false), m_beaconClosed(m_pool, true), m_distanceClosed(m_pool, true),
      m_work(PATH_LIMIT), m_smoothScratch(PATH_LIMIT)
{
    // Run on the still empty graph, so that the queues and closed lists have their arrays set from
    // the start.
    BindGraph();
}

// A handle may outlive the grid. Clearing its pointer lets it see that the grid is gone, as
// cPathHandle::Draw checks.
cPathGrid::~cPathGrid()
{
    for (cPathHandle* handle : m_handles)
        handle->m_grid = nullptr;
}

// Hands out raw pointers into the graph's beacons and the two work arrays, so it must run again
// whenever those vectors are replaced or resized. The three queues share one cell array and the
// three closed lists one place array, both with an entry per node.
void cPathGrid::BindGraph()
{
    m_openCells.assign(m_graph.nodes.size(), 0);
    m_closedPlaces.assign(m_graph.nodes.size(), 0);
    int32_t* cells = m_openCells.data();
    int32_t* places = m_closedPlaces.data();
    const _tBalize* beacons = m_graph.beacons.data();
    m_nodeQueue.SetCells(cells);
    m_beaconQueue.SetPointers(beacons, cells);
    m_distanceQueue.SetPointers(beacons, cells);
    m_nodeClosed.SetPointers(beacons, places);
    m_beaconClosed.SetPointers(beacons, places);
    m_distanceClosed.SetPointers(beacons, places);
    m_searchNodes.assign(m_graph.nodes.size(), tSearchNode{0.0, {0.0f, 0.0f, 0.0f}, 0, 0, 0, 0, 0.0f});
    CopySearchNodes();
    MeasureLinks();
}

// Relies on m_searchNodes already having one record per node. Node flags are not copied, so
// blocking a node needs no refresh here, but a change of positions or links does.
void cPathGrid::CopySearchNodes()
{
    for (size_t n = 0; n < m_searchNodes.size(); ++n)
    {
        const _tPathNod& node = m_graph.nodes[n];
        m_searchNodes[n].position = node.position;
        m_searchNodes[n].sector = node.sector;
        m_searchNodes[n].linkCount = node.linkCount;
        m_searchNodes[n].firstLink = node.firstLink;
    }
    m_beaconRecords.assign(m_graph.beacons.size(), tSearchNode{0.0, {0.0f, 0.0f, 0.0f}, 0, 0, 0, 0, 0.0f});
    for (size_t b = 0; b < m_beaconRecords.size(); ++b)
        m_beaconRecords[b].position = NodePos(m_graph.beacons[b].node);
}

// Measures every link once, and checks on the way whether the octile distance stays within the
// measured length of each link. A length of -1 stands for a slot not yet measured.
void cPathGrid::MeasureLinks()
{
    m_linkLengths.assign(m_graph.nodeLinks.size(), -1.0f);
    m_octileEstimate = true;
    bool lengthsHold = true;
    float shortest = std::numeric_limits<float>::max();
    for (int n = 0; n < NodeCount(); ++n)
    {
        const _tPathNod& node = m_graph.nodes[static_cast<size_t>(n)];
        for (int k = 0; k < node.linkCount; ++k)
        {
            const size_t link = static_cast<size_t>(node.firstLink + k);
            const int m = m_graph.nodeLinks[link];
            const float length = GetHeuristic(m, n);
            // Positions rounded to floats may put a link's octile length a little above its
            // measured one: a path found is then dearer than the cheapest by as little at most.
            m_octileEstimate = m_octileEstimate && HorizontalOctile(NodePos(m) - NodePos(n)) <=
                                                       static_cast<double>(length) * (1.0 + 0x1p-16);
            // Runs of different nodes may share a link slot. If one node measures 1.0 for it and
            // another 1.5, a single value cannot serve both and the whole table is dropped. The
            // negated comparison also catches a length that is not a number.
            if (!(length >= 0.0f) || (m_linkLengths[link] >= 0.0f && m_linkLengths[link] != length))
                lengthsHold = false;
            else
                m_linkLengths[link] = length;
            // Links of no length are left out, as they would bring the key step down to 0. A
            // shortest link of 1 gives a step of 1/4096.
            if (length > 0.0f) shortest = std::min(shortest, length);
        }
    }
    if (!lengthsHold) m_linkLengths.clear();
    // Node keys tie within a 4096th of the shortest link: far below the least difference between
    // two paths' costs, far above the rounding of positions and sums.
    m_nodeQueue.SetKeyStep(shortest < std::numeric_limits<float>::max() ? std::ldexp(shortest, -12) : 0.0);
}

// The lists are reset while the old graph is still there. Binding follows whatever the result,
// because the earlier pointers may no longer match the graph.
int cPathGrid::Load(cFile* file)
{
    ResetLists();
    m_failureCount = 0; // sector pairs of the old graph
    const int loaded = m_graph.Load(file);
    BindGraph();
    return loaded;
}

int cPathGrid::Load(const char* path)
{
    cDiskFile* file = cDiskFile::Create();
    const int loaded = file->Open(const_cast<char*>(path), 0) ? Load(file) : 0;
    file->Destroy();
    return loaded;
}

void cPathGrid::Save(const char* path)
{
    FILE* out = std::fopen(path, "wb");
    if (!out) return;
    Save(out);
    std::fclose(out);
}

// The copied positions and measured lengths would otherwise keep the old scale. The offset is
// derived again so that it stays half a step.
void cPathGrid::Scale(float factor)
{
    m_graph.Scale(factor);
    m_gridStep *= factor;
    m_gridOffset = m_gridStep * 0.5f;
    CopySearchNodes();
    MeasureLinks();
}

// Moves x down to the nearest line halfway between grid steps. With a step of 1 and an offset of
// 0.5, 2.7 gives 2.5 and 2.3 gives 1.5; a value already on such a line, like 2.5, stays.
float cPathGrid::SnapToGridMin(float x) const
{
    const float c = std::ceil(x / m_gridStep) * m_gridStep;
    return c - x <= m_gridOffset ? c - m_gridOffset : c - m_gridOffset - m_gridStep;
}

// The upward counterpart: with the same step 2.3 gives 2.5 and 2.7 gives 3.5. Together they can
// only widen a box.
float cPathGrid::SnapToGridMax(float x) const
{
    const float f = std::floor(x / m_gridStep) * m_gridStep;
    return x - f <= m_gridOffset ? f + m_gridOffset : f + m_gridOffset + m_gridStep;
}

// Costs nothing when the beacon is linked to the sector. Otherwise the result is the squared
// distance between the nodes, so it must not be added to plain lengths.
float cPathGrid::GetPHeuristic(int a, int b, int beacon, int sector) const
{
    const _tBalize& bal = m_graph.beacons[static_cast<size_t>(beacon)];
    for (int k = 0; k < bal.sectorLinkCount; ++k)
        if (m_graph.sectorLinks[static_cast<size_t>(bal.firstSectorLink + k)] == sector) return 0.0f;
    const tVect3 d = NodePos(a) - NodePos(b);
    return Dot(d, d);
}

// Only a cPathHandle carries the search state, so a null pointer or another kind of solution
// returns 0.
int cPathGrid::FindSolution(tVect3 start, tVect3 goal, cPathSolInterface* solution)
{
    auto* handle = dynamic_cast<cPathHandle*>(solution);
    if (!handle) return 0;
    handle->Seek().start = start;
    handle->Seek().goal = goal;
    return FindSolution(handle->Seek(), -1, -1, 0);
}

// The caller owns the handle and gives it back through DestroySolution.
cPathSolInterface* cPathGrid::CreateSolution(int owner)
{
    auto* handle = new cPathHandle(owner, this);
    handle->Reset();
    return handle;
}

// Takes the pointer by reference to clear the caller's copy; a null pointer is accepted.
void cPathGrid::DestroySolution(cPathSolInterface*& solution)
{
    delete solution;
    solution = nullptr;
}
