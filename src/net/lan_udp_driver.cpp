// cLanUdpDriver: the socket, listening, the lists of channels, statistics.
#include "quorblet/lan_udp_driver.h"

#include "net/lan_socket.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/net_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int kStatisticsLevel = 4;

void RemoveFrom(std::vector<cLanRdpChannel*>& list, cLanRdpChannel* channel)
{
    list.erase(std::remove(list.begin(), list.end(), channel), list.end());
}
} // namespace

cLanUdpDriver::cLanUdpDriver(int bandwidth) : m_nBandwidth(bandwidth) {}

cLanUdpDriver::~cLanUdpDriver()
{
    CloseSocket(m_socket);
    // Pending channels were never handed out and are the driver's own. The others belong to the
    // layer above: they are closed and cut loose so that deleting them later stays safe.
    const std::vector<cLanRdpChannel*> pending = m_pending;
    for (cLanRdpChannel* channel : pending)
        delete channel;
    for (auto* list : {&m_connected, &m_retired})
        for (cLanRdpChannel* channel : *list)
        {
            channel->m_nState = RDP_CLOSED;
            channel->m_pDriver = nullptr;
        }
}

cLanDataChannel* cLanUdpDriver::Listen(int port, int maxClients)
{
    if (!m_bListening || m_socket < 0)
    {
        CloseSocket(m_socket);
        m_socket = OpenUdpSocket(true);
        if (m_socket < 0) return nullptr;
        if (!BindAnyAddress(m_socket, port))
        {
            std::printf("Listen: bind on port %d failed\n", port);
            CloseSocket(m_socket);
            return nullptr;
        }
        m_nMode = 1;
        m_bListening = 1;
        m_nPort = port;
        m_nMaxClients = maxClients;
        m_bKeepSocket = 0;
    }
    if (!m_bNewConnection) return nullptr;
    // The oldest pending channel whose handshake is complete: an older one may still be waiting.
    const auto ready = std::find_if(m_pending.begin(), m_pending.end(),
                                    [](const cLanRdpChannel* c) { return c->m_nState == RDP_CONNECTED; });
    if (ready == m_pending.end())
    {
        m_bNewConnection = 0;
        return nullptr;
    }
    cLanRdpChannel* channel = *ready;
    m_pending.erase(ready);
    m_connected.push_back(channel);
    gethostname(channel->m_szName, sizeof channel->m_szName - 1);
    m_bNewConnection = std::any_of(m_pending.begin(), m_pending.end(),
                                   [](const cLanRdpChannel* c) { return c->m_nState == RDP_CONNECTED; });
    return channel;
}

void cLanUdpDriver::Close()
{
    CloseSocket(m_socket);
    m_bKeepSocket = 0;
}

int cLanUdpDriver::GetBoundPort() const
{
    if (m_socket < 0) return -1;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// Receives before it sends: acknowledgements that waited in the socket (a long frame, a busy
// machine) are taken before the pump decides what is overdue, so they cause no resends. A frame
// that began with Receive took them then: its socket is read once.
int cLanUdpDriver::Update()
{
    if (m_socket >= 0 && !m_bReceivedThisFrame) ReceiveAll();
    m_bReceivedThisFrame = false;
    Pump();
    return m_socket < 0 ? -1 : 0;
}

void cLanUdpDriver::Receive()
{
    if (m_socket >= 0) ReceiveAll();
    m_bReceivedThisFrame = true;
}

int cLanUdpDriver::GetStat(int what, int* out, int size)
{
    if (!out || size < 4) return 0;
    switch (what)
    {
    case LANSTAT_CHANNELS:
        *out = static_cast<int>(m_connected.size());
        return 1;
    case LANSTAT_REQUESTS:
        *out = m_nRequests;
        return 1;
    case LANSTAT_REFUSED:
        *out = m_nRefused;
        return 1;
    case LANSTAT_ACCEPTED:
        *out = m_nAccepted;
        return 1;
    case LANSTAT_RATE:
        *out = m_nRate;
        return 1;
    case LANSTAT_BANDWIDTH:
        *out = m_nBandwidth;
        return 1;
    case LANSTAT_MAXCLIENTS:
        *out = m_nMaxClients;
        return 1;
    case LANSTAT_DROPPED:
        *out = m_nDropped;
        return 1;
    default:
        return 0;
    }
}

cLanRdpChannel* cLanUdpDriver::FindChannel(const sockaddr_in& from) const
{
    for (const auto* list : {&m_connected, &m_pending})
        for (cLanRdpChannel* channel : *list)
            if (SameAddress(channel->m_peer, from)) return channel;
    return nullptr;
}

void cLanUdpDriver::Forget(cLanRdpChannel* channel)
{
    RemoveFrom(m_connected, channel);
    RemoveFrom(m_pending, channel);
    RemoveFrom(m_retired, channel);
}

// Out of the connected list and closed; the layer above sees IsClosed and deletes it.
void cLanUdpDriver::Retire(cLanRdpChannel* channel)
{
    RemoveFrom(m_connected, channel);
    channel->m_nState = RDP_CLOSED;
    m_retired.push_back(channel);
}

int cLanUdpDriver::SendTo(const uint8_t* bytes, int size, const sockaddr_in& to) const
{
    return SendDatagram(m_socket, bytes, size, to);
}

void cLanUdpDriver::DumpStatistics() const
{
    NetLog(kStatisticsLevel, "STATISTICS ---\n");
    NetLog(kStatisticsLevel, "Resends count: %d\n", m_nResends);
    NetLog(kStatisticsLevel, "Sent packets: %d (%d with resends)\n", m_nSent, m_nSent + m_nResends);
    NetLog(kStatisticsLevel, "Received packets: %d\n", m_nReceived);
    NetLog(kStatisticsLevel, "Read requests: %d\n", m_nReads);
    NetLog(kStatisticsLevel, "Bandwidth %d bytes/sec\n", m_nBandwidth);
}
