// Shared edges of the tunneling stripifier: every edge of every triangle sorted by its two vertex
// indices, so that the triangles on one edge lie side by side.
#include "model/strips/tunnel_adjacency.h"

#include "model/strips/tunnel_nodes.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include <algorithm>

namespace tunnel
{
namespace
{
struct tEdge
{
    uint32_t dwKey; // lower vertex index in the high half, higher in the low half
    uint16_t wTri;
    bool bForward; // the triangle runs from the lower to the higher vertex
};

tEdge g_aEdges[3 * TUNNEL_MAX_TRI_COUNT];

const uint16_t* Tri(const uint16_t* indices, uint32_t tri)
{
    return indices + 3 * tri;
}

bool IsDegenerate(const uint16_t* t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

bool SameVertices(const uint16_t* a, const uint16_t* b)
{
    return std::is_permutation(a, a + 3, b);
}

uint32_t GatherEdges(const uint16_t* indices, uint32_t triCount)
{
    uint32_t count = 0;
    for (uint32_t tri = 0; tri < triCount; ++tri)
    {
        const uint16_t* t = Tri(indices, tri);
        if (IsDegenerate(t)) continue;
        for (uint32_t k = 0; k < 3; ++k)
        {
            const uint16_t from = t[k];
            const uint16_t to = t[(k + 1) % 3];
            const uint16_t lo = std::min(from, to);
            const uint16_t hi = std::max(from, to);
            g_aEdges[count++] = tEdge{(uint32_t{lo} << 16) | hi, static_cast<uint16_t>(tri), from == lo};
        }
    }
    std::sort(g_aEdges, g_aEdges + count,
              [](const tEdge& a, const tEdge& b)
              { return a.dwKey != b.dwKey ? a.dwKey < b.dwKey : a.wTri < b.wTri; });
    return count;
}

void SortNeighbours(uint32_t triCount)
{
    for (uint32_t i = 0; i < triCount; ++i)
    {
        tNode& n = GetNode(i);
        std::sort(n.awNeighbours, n.awNeighbours + n.bNeighbourCount);
    }
}
} // namespace

int FindNeighbours(const uint16_t* indices, uint32_t triCount, bool keepWinding)
{
    const uint32_t edgeCount = GatherEdges(indices, triCount);
    for (uint32_t first = 0, next = 0; first < edgeCount; first = next)
    {
        next = first + 1;
        while (next < edgeCount && g_aEdges[next].dwKey == g_aEdges[first].dwKey)
            ++next;
        if (next - first > 2)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARINIG: Edge used multiple times\n");
            return 0;
        }
        if (next - first < 2) continue;
        const tEdge& a = g_aEdges[first];
        const tEdge& b = g_aEdges[first + 1];
        if (SameVertices(Tri(indices, a.wTri), Tri(indices, b.wTri))) continue;
        if (keepWinding && a.bForward == b.bForward) continue;
        AddNeighbour(a.wTri, b.wTri);
        AddNeighbour(b.wTri, a.wTri);
    }
    SortNeighbours(triCount);
    return 1;
}
} // namespace tunnel
