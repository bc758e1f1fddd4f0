// Reading a channel's payloads into a game state, and the drivers of network clients and servers.
#include "net/net_receive.h"

#include "quorblet/debug_system.h"
#include "quorblet/lan_local_driver.h"
#include "quorblet/lan_udp_driver.h"
#include "quorblet/net_client.h"
#include "quorblet/net_game_state.h"

namespace
{
// Drains one kind of payload from a channel into the game state, and chooses the driver that such
// channels come from. ReceivePayloads runs the reliable queue first, then the unreliable one.
// Flooded is tested before each read, so once the state is full the payloads still waiting stay in
// the channel.
void ReceiveQueue(cLanDataChannel& channel, cNetGameState& state, cObjManager* manager, bool reliable)
{
    while (!state.Flooded())
    {
        int size = 0;
        void* payload = reliable ? channel.Read(&size) : channel.ReadUnreliable(&size);
        if (!payload) return;
        if (size >= 1) state.ParseNetSegment(manager, static_cast<const unsigned char*>(payload), size);
        // The state has copied the messages it keeps, so the payload is freed whether or not
        // parsing succeeded.
        cDebugSystem::SafeFree(payload);
        if (size < 1) return;
    }
}
} // namespace

void ReceivePayloads(cLanDataChannel& channel, cNetGameState& state, cObjManager* manager)
{
    ReceiveQueue(channel, state, manager, true);
    ReceiveQueue(channel, state, manager, false);
}

namespace
{
int s_nNetBandwidth = NET_BANDWIDTH;
} // namespace

void SetNetBandwidth(int bytesPerSecond)
{
    // Zero or a negative rate restores the default. MakeNetDriver reads the value when it builds a
    // driver, so set it before then.
    s_nNetBandwidth = bytesPerSecond > 0 ? bytesPerSecond : NET_BANDWIDTH;
}

int GetNetBandwidth()
{
    return s_nNetBandwidth;
}

std::unique_ptr<cLanDriver> MakeNetDriver()
{
    if (cObjManager::GetDriverType() == 0) return std::make_unique<cLanLocalDriver>();
    return std::make_unique<cLanUdpDriver>(s_nNetBandwidth);
}
