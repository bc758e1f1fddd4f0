// One agent's request to the area finder and the path it got.
#include "quorblet/area_path_sol.h"
#include "quorblet/render.h"

cAreaPathSol::cAreaPathSol(cAreaPathFinder* finder, int owner) : cPathSolInterface(owner), m_finder(finder) {}

// Reset runs first, so AbortSearch reaches the finder before Forget does. Both calls pass this
// object's address, and the finder may be null.
cAreaPathSol::~cAreaPathSol()
{
    Reset();
    if (m_finder) m_finder->Forget(this);
}

// Points and link types are emptied together because Draw reads m_linkTypes at the indices of
// m_points.
void cAreaPathSol::Reset()
{
    if (m_finder) m_finder->AbortSearch(this);
    m_points.clear();
    m_linkTypes.clear();
    m_state = AREA_PATH_IDLE;
}

tVect3 cAreaPathSol::GetNode(int index)
{
    return index >= 0 && index < GetNodeCount() ? m_points[index] : nullVect;
}

int cAreaPathSol::GetLinkType(int index)
{
    return index >= 0 && index < GetNodeCount() ? m_linkTypes[index] : -1;
}

// Sums the straight pieces between neighbouring points, so (0,0,0), (3,0,0), (3,0,4) gives 3 + 4 =
// 7. Fewer than two points give 0, and the stretches from m_start and to m_goal are not counted.
float cAreaPathSol::GetLength()
{
    if (m_state != AREA_PATH_ENDED) return 0.0f;
    float length = 0.0f;
    for (size_t i = 1; i < m_points.size(); ++i)
        length += VectLen(m_points[i] - m_points[i - 1]);
    return length;
}

void cAreaPathSol::Draw(float scale)
{
    if (!render) return;
    const tVect3 up = yAxis * scale;
    const tVect3 raise = yAxis * 0.6f;
    // Only the path depends on this bit; the goal and start darts are drawn in every state.
    if (m_state & 1)
        for (size_t i = 0; i < m_points.size(); ++i)
        {
            const unsigned colour = m_linkTypes[i] == 1 ? 0xffff0000u : 0xffffff00u;
            const tVect3 point = m_points[i] * scale;
            render->DrawDart(point, up, colour, 0.6f);
            auto line = [&](const tVect3& a, const tVect3& b)
            { render->DrawLine3D(a + raise, b + raise, colour); };
            if (i + 1 < m_points.size()) line(point, m_points[i + 1] * scale);
            if (i == 0) line(m_start * scale, point);
            // Without m_found the path is left unconnected to the goal dart.
            if (i + 1 == m_points.size() && m_found) line(point, m_goal * scale);
        }
    render->DrawDart(m_goal * scale, up, 0xffff0000u, 1.0f);
    render->DrawDart(m_start * scale, up, 0xff0000ffu, 1.0f);
}
