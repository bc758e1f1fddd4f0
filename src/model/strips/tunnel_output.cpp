// Writing the strips of the node table as vertex indices, and joining them into a single strip.
#include "model/strips/tunnel_output.h"

#include "model/strips/tunnel_nodes.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"
#include "quorblet/model_memory.h"

#include <algorithm>
#include <cstring>

namespace tunnel
{
namespace
{
// The nodes of the strip being written, in strip order.
uint16_t g_awStripNodes[TUNNEL_MAX_TRI_COUNT];

bool Contains(const uint16_t* tri, uint16_t v)
{
    return tri[0] == v || tri[1] == v || tri[2] == v;
}

// The position in tri of its vertex that other lacks (tri and other share exactly one edge).
uint32_t UnsharedCorner(const uint16_t* tri, const uint16_t* other)
{
    for (uint32_t k = 0; k < 3; ++k)
        if (!Contains(other, tri[k])) return k;
    return 0;
}

// The vertex of tri that is neither a nor b.
uint16_t ThirdVertex(const uint16_t* tri, uint16_t a, uint16_t b)
{
    for (uint32_t k = 0; k < 3; ++k)
        if (tri[k] != a && tri[k] != b) return tri[k];
    return tri[0];
}

// The indices of the strip of nodes[0 .. count) into out when not null; returns their count. Each
// triangle after the first adds its third vertex; where the next triangle turns the other way, the
// older vertex of the shared edge is repeated first (one degenerate triangle).
uint32_t EmitStrip(const uint16_t* indices, const uint16_t* nodes, uint32_t count, uint16_t* out)
{
    uint32_t written = 0;
    auto put = [&](uint16_t v)
    {
        if (out) out[written] = v;
        ++written;
    };
    const uint16_t* head = indices + 3 * nodes[0];
    const uint32_t first = count == 1 ? 0 : UnsharedCorner(head, indices + 3 * nodes[1]);
    for (uint32_t k = 0; k < 3; ++k)
        put(head[(first + k) % 3]);
    uint16_t a = head[(first + 1) % 3];
    uint16_t b = head[(first + 2) % 3];
    for (uint32_t i = 1; i < count; ++i)
    {
        const uint16_t v = ThirdVertex(indices + 3 * nodes[i], a, b);
        const bool last = i + 1 == count;
        if (!last)
        {
            const uint16_t* next = indices + 3 * nodes[i + 1];
            if (!(Contains(next, b) && Contains(next, v)))
                put(a); // swap
            else
                a = b;
        }
        put(v);
        b = v;
    }
    return written;
}

tTunnelPrimitiveGroup WriteStrip(const uint16_t* indices, uint16_t head)
{
    const uint32_t nodeCount = CollectStrip(head, g_awStripNodes);
    const uint32_t count = EmitStrip(indices, g_awStripNodes, nodeCount, nullptr);
    auto* block = static_cast<uint16_t*>(ModelAlloc(static_cast<int>(count * sizeof(uint16_t))));
    EmitStrip(indices, g_awStripNodes, nodeCount, block);
    return tTunnelPrimitiveGroup{count, block};
}

// The records in joining order: the first, then the last down to the second.
uint32_t JoinOrder(uint32_t position, uint32_t groupCount)
{
    return position == 0 ? 0 : groupCount - position;
}

bool NeedsParityIndex(uint32_t countSoFar, bool keepWinding)
{
    return keepWinding && countSoFar % 2 != 0;
}

uint32_t JoinedCount(const tTunnelPrimitiveGroup* groups, uint16_t groupCount, bool keepWinding)
{
    uint32_t total = groups[0].dwIndCount;
    for (uint32_t position = 1; position < groupCount; ++position)
    {
        if (NeedsParityIndex(total, keepWinding)) ++total;
        total += 2 + groups[JoinOrder(position, groupCount)].dwIndCount;
    }
    return total;
}
} // namespace

void WriteStrips(const uint16_t* indices, tTunnelPrimitiveGroup*& groups, uint16_t& groupCount)
{
    groups = static_cast<tTunnelPrimitiveGroup*>(
        ModelAlloc(static_cast<int>(g_dwStripCount * sizeof(tTunnelPrimitiveGroup))));
    groupCount = 0;
    for (uint32_t node = 0; node < g_dwNodeCount && groupCount < g_dwStripCount; ++node)
        if (GetNode(node).GetIndexInStrip() == 0)
            groups[groupCount++] = WriteStrip(indices, static_cast<uint16_t>(node));
    if (groupCount < g_dwStripCount)
        groups = static_cast<tTunnelPrimitiveGroup*>(
            ModelRealloc(groups, static_cast<int>(groupCount * sizeof(tTunnelPrimitiveGroup))));
}

int JoinStrips(tTunnelPrimitiveGroup*& groups, uint16_t& groupCount, bool keepWinding)
{
    const uint32_t total = JoinedCount(groups, groupCount, keepWinding);
    if (total > TUNNEL_MAX_STRIP_INDICES)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "GenerateTunnelStrips: a single strip of %u indices passes the %u a strip "
                                "may hold\n",
                                total, TUNNEL_MAX_STRIP_INDICES);
        FreeStrips(groups, groupCount);
        return 0;
    }
    auto* joined = static_cast<uint16_t*>(ModelAlloc(static_cast<int>(total * sizeof(uint16_t))));
    uint32_t written = 0;
    for (uint32_t position = 0; position < groupCount; ++position)
    {
        const tTunnelPrimitiveGroup& strip = groups[JoinOrder(position, groupCount)];
        if (position > 0)
        {
            const uint16_t last = joined[written - 1];
            if (NeedsParityIndex(written, keepWinding)) joined[written++] = last;
            joined[written++] = last;
            joined[written++] = strip.pIndices[0];
        }
        std::memcpy(joined + written, strip.pIndices, strip.dwIndCount * sizeof(uint16_t));
        written += strip.dwIndCount;
    }
    FreeStrips(groups, groupCount);
    groups = static_cast<tTunnelPrimitiveGroup*>(ModelAlloc(sizeof(tTunnelPrimitiveGroup)));
    groups[0] = tTunnelPrimitiveGroup{total, joined};
    groupCount = 1;
    return 1;
}

void FreeStrips(tTunnelPrimitiveGroup*& groups, uint16_t& groupCount)
{
    for (uint32_t i = 0; groups && i < groupCount; ++i)
    {
        void* block = groups[i].pIndices;
        ModelFree(block);
    }
    void* array = groups;
    ModelFree(array);
    groups = nullptr;
    groupCount = 0;
}
} // namespace tunnel
