// The tunneling stripifier's settings and its generation: neighbours, tunnels until none is left,
// then the strips written out and, when asked, joined into one.
#include "model/strips/tunnel_strips.h"

#include "model/strips/tunnel_adjacency.h"
#include "model/strips/tunnel_nodes.h"
#include "model/strips/tunnel_output.h"
#include "model/strips/tunnel_search.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every so many tunnels the search may turn round, when the strip ratio has changed little.
constexpr uint32_t REVERSE_CHECK_INTERVAL = 2000;
constexpr double REVERSE_RATIO_CHANGE = 0.5;

uint32_t g_dwMaxTunnelSize = TUNNEL_MAX_SIZE;
int g_bSingleStrip = 1;
int g_bIgnoreWinding = 1;
int g_bExitOnError = 1;

bool IsAcceptedList(const uint16_t* indices, uint32_t indCount)
{
    if (indCount > 3 * TUNNEL_MAX_TRI_COUNT)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "GenerateTunnelStrips: %u indices pass the limit of %u (20k triangles)\n",
                                indCount, 3 * TUNNEL_MAX_TRI_COUNT);
        return false;
    }
    if (!indices && indCount >= 3)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "GenerateTunnelStrips: no indices\n");
        return false;
    }
    return true;
}

// Applies tunnels until none is found. Each tunnel joins two strips; one that does not (its last
// join would close a strip on itself) ends the search, so that it cannot run on forever.
void RunTunnels()
{
    bool forward = true;
    uint32_t lastCheck = 0;
    double lastRatio = 0.0;
    uint32_t cursor = 0;
    for (uint32_t tunnel = 0; tunnel::FindTunnel(forward, g_dwMaxTunnelSize, cursor); ++tunnel)
    {
        const uint32_t stripsBefore = tunnel::g_dwStripCount;
        tunnel::ApplyTunnel();
        if (tunnel::g_dwStripCount >= stripsBefore) break;
        if (tunnel - lastCheck < REVERSE_CHECK_INTERVAL) continue;
        const double ratio = double(tunnel::g_dwStripCount) / double(tunnel::g_dwNodeCount);
        if (std::fabs(ratio - lastRatio) < REVERSE_RATIO_CHANGE)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "* Reversing search direction\n");
            forward = !forward;
        }
        lastCheck = tunnel;
        lastRatio = ratio;
    }
}
} // namespace

int GenerateTunnelStrips(const uint16_t* indices, uint32_t indCount, tTunnelPrimitiveGroup*& groups,
                         uint16_t& groupCount)
{
    groups = nullptr;
    groupCount = 0;
    if (!IsAcceptedList(indices, indCount)) return 0;
    const uint32_t triCount = indCount / 3;
    tunnel::InitNodes(triCount);
    if (!tunnel::FindNeighbours(indices, triCount, !g_bIgnoreWinding))
    {
        if (g_bExitOnError)
            QB_FATAL(MESHMAN_CHANNEL, "Cannot compile meshes with edges shared by more than 2 triangles!\n");
        return 0;
    }
    RunTunnels();
    tunnel::CheckTables();
    if (triCount == 0) return 1;
    tunnel::WriteStrips(indices, groups, groupCount);
    if (g_bSingleStrip && groupCount > 1) return tunnel::JoinStrips(groups, groupCount, !g_bIgnoreWinding);
    return 1;
}

void SetMaxTunnelSize(uint32_t size)
{
    g_dwMaxTunnelSize = std::min(size, TUNNEL_MAX_SIZE);
}

uint32_t GetMaxTunnelSize()
{
    return g_dwMaxTunnelSize;
}

void SetTunnelSingleStrip(int on)
{
    g_bSingleStrip = on;
}

void SetTunnelIgnoreWinding(int on)
{
    g_bIgnoreWinding = on;
}

void SetTunnelStripExitOnError(int on)
{
    g_bExitOnError = on;
}
