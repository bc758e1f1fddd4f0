// cNetClientInfo: one client of a server, its connection and its game state.
#include "quorblet/net_server.h"

#include <arpa/inet.h>
#include <cstdio>

// Tells who is at the far end of a client's channel, asking the channel anew on each call and
// giving fixed fallbacks when there is none.
cNetClientInfo::~cNetClientInfo()
{
    // The channel goes first: it points at the state.
    m_pChannel.reset();
}

// The result says whether a channel exists, not whether the name fitted: snprintf cuts it to size
// - 1 characters and a closing zero.
int cNetClientInfo::GetRemoteName(char* out, int size) const
{
    tLanAddress address{};
    const bool connected = m_pChannel != nullptr;
    if (connected) m_pChannel->GetAddress(&address);
    if (out && size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s", connected ? address.name : "Not Connected");
    return connected ? 1 : 0;
}

int cNetClientInfo::GetRemotePort() const
{
    if (!m_pChannel) return -1;
    tLanAddress address{};
    m_pChannel->GetAddress(&address);
    return address.port;
}

int cNetClientInfo::GetRemoteIp(char* out, int size) const
{
    tLanAddress address{};
    const bool connected = m_pChannel != nullptr;
    if (connected) m_pChannel->GetAddress(&address);
    // Room for the longest dotted address, 15 characters and the closing zero.
    char dotted[INET_ADDRSTRLEN] = "0.0.0.0";
    if (connected)
    {
        in_addr in{};
        in.s_addr = address.address;
        inet_ntop(AF_INET, &in, dotted, sizeof dotted);
    }
    if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", dotted);
    return connected ? 1 : 0;
}
