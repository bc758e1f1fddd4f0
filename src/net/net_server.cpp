// cNetServer: accepting clients up to the limit and moving each one's messages.
#include "quorblet/net_server.h"

#include "net/net_receive.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"
#include "quorblet/log_channels.h"
#include "quorblet/net_client.h"

#include <algorithm>
#include <cstring>

namespace
{
// Sent to every server search: three letters and their terminating zero.
constexpr uint8_t kServerInfo[] = {'a', 'b', 'c', 0};
} // namespace

// The clients own their channels, so clearing the list destroys the channels before the driver
// whose Listen handed them out.
cNetServer::~cNetServer()
{
    ResetClients();
    m_clients.clear();
    m_pDriver.reset();
}

// This only disconnects: the entries and their channel objects stay in m_clients.
void cNetServer::ResetClients()
{
    for (const std::unique_ptr<cNetClientInfo>& client : m_clients)
        if (client->m_pChannel) client->m_pChannel->Disconnect();
}

// A server already running is shut down first. The port and the limit are only stored here;
// CheckNewClients passes them to Listen. Client ids go on from m_nNextId, which is not reset.
int cNetServer::Create(int, int port, int maxClients)
{
    ShutdownServer();
    m_pDriver = MakeNetDriver();
    m_pDriver->SetServerInfo(kServerInfo, sizeof kServerInfo);
    m_bIgnoreRemotes = 0;
    m_nMaxClients = maxClients;
    m_nPort = port;
    return 1;
}

int cNetServer::ShutdownServer()
{
    if (!m_pDriver) return 0;
    ResetClients();
    m_pDriver.reset();
    m_nPort = -1;
    m_nMaxClients = 0;
    return 1;
}

// Accepts at most one client a call and returns its id, or -1 when there is no driver, no free
// place or nobody waiting. To take in all who wait, call it until it returns -1.
int cNetServer::CheckNewClients()
{
    if (!m_pDriver || GetClientCount() >= m_nMaxClients) return -1;
    cLanDataChannel* channel = m_pDriver->Listen(m_nPort, m_nMaxClients);
    if (!channel) return -1;
    auto client = std::make_unique<cNetClientInfo>();
    // The client owns the channel from here on. The channel is then given the client's own m_state
    // as its segment list, so both must live in the same cNetClientInfo.
    client->m_pChannel.reset(channel);
    channel->SetSegmentList(&client->m_state);
    client->m_nId = m_nNextId++;
    m_clients.push_back(std::move(client));
    // The local pointer was moved into the list and is now null, so the id is read from the list.
    return m_clients.back()->m_nId;
}

void cNetServer::ReceiveClientMessages()
{
    if (!m_pDriver) return;
    // What waits in the socket is read this frame, not the next.
    m_pDriver->Receive();
    // The loop header does not advance: Remove returns the iterator to the next client, and
    // stepping once more would skip that one. Clients without a channel are passed over and stay
    // in the list.
    for (auto it = m_clients.begin(); it != m_clients.end();)
    {
        cNetClientInfo& client = **it;
        if (!client.m_pChannel)
        {
            ++it;
            continue;
        }
        if (client.m_pChannel->IsClosed())
        {
            it = Remove(it, false);
            continue;
        }
        ReceivePayloads(*client.m_pChannel, client.m_state, this);
        if (!client.m_state.Flooded())
        {
            ++it;
            continue;
        }
        // The name and port are logged before Remove, which destroys the client they are read
        // from.
        char name[128];
        client.GetRemoteName(name, sizeof name);
        cDebugSystem::SendToLog(
            LOG_CHANNEL_NET, "cNetServer: client %d (%s:%d) sent more than %d unread messages; dropped\n",
            client.m_nId, name, client.GetRemotePort(), cNetGameState::kMaxQueuedMessages);
        it = Remove(it, true);
    }
}

// Takes a client out and returns the iterator to the one behind it. Later clients move down one
// position, so positions given to GetClientId change while ids do not. A channel that has already
// closed is removed with disconnect false.
cNetServer::tClients::iterator cNetServer::Remove(tClients::iterator at, bool disconnect)
{
    const int id = (*at)->m_nId;
    if (disconnect && (*at)->m_pChannel)
    {
        (*at)->m_state.Clear();
        (*at)->m_pChannel->Disconnect();
        (*at)->m_pChannel.reset();
    }
    // This comes before the erase because ClientDisconnected looks the client up by id.
    ClientDisconnected(id);
    return m_clients.erase(at);
}

// Lets each client's state hand its collected unreliable messages to its channel, then runs the
// driver's update. RxTx runs the update alone, so those messages stay in their buffers.
void cNetServer::DispatchMessages()
{
    for (bool more = true; more;)
    {
        more = false;
        for (const std::unique_ptr<cNetClientInfo>& client : m_clients)
            if (client->m_pChannel && client->m_state.SendUnreliableMessages(client->m_pChannel.get()))
                more = true;
    }
    if (m_pDriver) m_pDriver->Update();
}

void cNetServer::RxTx()
{
    if (m_pDriver) m_pDriver->Update();
}

int cNetServer::SendMessageToClient(const void* data, int length, int mode, int id)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The id -1 addresses every client. The result is 1 even when no client has the id, so it says
    // nothing about delivery.
    if (id != -1)
    {
        if (cNetClientInfo* client = GetClientById(id))
            client->m_state.SendCustomSegment(bytes, length, mode);
        return 1;
    }
    for (const std::unique_ptr<cNetClientInfo>& client : m_clients)
        client->m_state.SendCustomSegment(bytes, length, mode);
    return 1;
}

int cNetServer::DisconnectClient(int id)
{
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [id](const std::unique_ptr<cNetClientInfo>& c) { return c->m_nId == id; });
    if (it != m_clients.end()) Remove(it, true);
    return 1;
}

void cNetServer::ClientDisconnected(int id)
{
    if (const cNetClientInfo* client = GetClientById(id))
    {
        char name[128];
        client->GetRemoteName(name, sizeof name);
        client->GetRemotePort();
    }
}

// Turns a position in the list into a client id, with -1 for a position out of range.
int cNetServer::GetClientId(int n) const
{
    return n >= 0 && n < GetClientCount() ? m_clients[static_cast<size_t>(n)]->m_nId : -1;
}

cNetClientInfo* cNetServer::GetClientById(int id) const
{
    for (const std::unique_ptr<cNetClientInfo>& client : m_clients)
        if (client->m_nId == id) return client.get();
    return nullptr;
}

// Clients without a channel, or whose channel does not give the value, add nothing. Channels
// reporting 40 and 60 beside a client with no channel make 100.
int cNetServer::SumChannelStat(int what) const
{
    int sum = 0;
    for (const std::unique_ptr<cNetClientInfo>& client : m_clients)
    {
        int value = 0;
        if (client->m_pChannel && client->m_pChannel->GetStat(what, &value, sizeof value)) sum += value;
    }
    return sum;
}

// Writes one int to out. For a driver query, the values from LANSTAT_PING to LANSTAT_STALE are
// kept by the channels and so are summed over the clients; the others come from the driver.
int cNetServer::QueryInfo(int type, int what, char* out, int size)
{
    if (!out || size < 4) return 0;
    int value = 0;
    if (type == NET_QUERY_DRIVER)
    {
        if (!m_pDriver) return 0;
        if (what >= LANSTAT_PING && what <= LANSTAT_STALE)
            value = SumChannelStat(what);
        else
            m_pDriver->GetStat(what, &value, sizeof value);
        std::memcpy(out, &value, sizeof value);
        return 1;
    }
    if (type != NET_QUERY_CHANNEL) return 0;
    int position = 0;
    // For a channel query out is also an input: the caller puts the client's position, not its id,
    // in the first four bytes. The answer overwrites it, so it must be set again before each
    // query. On failure it is left unchanged.
    std::memcpy(&position, out, sizeof position);
    const cNetClientInfo* client = GetClientById(GetClientId(position));
    if (!client || !client->m_pChannel || !client->m_pChannel->GetStat(what, &value, sizeof value)) return 0;
    std::memcpy(out, &value, sizeof value);
    return 1;
}

void cNetServer::EnableRemotePing(int id, int on)
{
    const cNetClientInfo* client = GetClientById(id);
    // Only a cLanRdpChannel has the keep-alive switch. An unknown id, a missing channel or a
    // channel of another kind leaves everything as it is.
    if (auto* channel = client ? dynamic_cast<cLanRdpChannel*>(client->m_pChannel.get()) : nullptr)
        channel->SetKeepAlive(on);
}

int cNetServer::IgnoreRemotes(int on)
{
    if (!m_pDriver) return 0;
    if (auto* udp = dynamic_cast<cLanUdpDriver*>(m_pDriver.get())) udp->IgnoreRemotes(on);
    // The setting is remembered with a driver of any kind, though only a UDP driver is told.
    // Create sets it back to 0.
    m_bIgnoreRemotes = on;
    return 1;
}

int cNetServer::AreRemotesIgnored() const
{
    return m_pDriver ? m_bIgnoreRemotes : 0;
}
