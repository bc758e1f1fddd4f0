// cNetClient: one connection to a server, made by a polled connect and pumped from the frame.
#include "quorblet/net_client.h"

#include "net/net_receive.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"
#include "quorblet/log_channels.h"

#include <cstring>

// Holds one driver, at most one channel and the game state bound to it. Init opens a fresh driver,
// TryConnect is then polled until it stops returning 1, and from there ReceiveServerMessages moves
// payloads from the channel into the state, while SendMessages or RxTx runs the driver's Update.
// While IsPlaying holds, receiving and Updates are skipped. m_bConnected can fall while the
// channel object stays, which DropChannel releases.
cNetClient::cNetClient() : m_pDriver(std::make_unique<cLanUdpDriver>(NET_BANDWIDTH)) {}

cNetClient::~cNetClient()
{
    DropChannel();
    m_pDriver.reset();
}

// The channel lets go of the state before it is destroyed, and the state's own channel pointer is
// cleared even when there was no channel.
void cNetClient::DropChannel()
{
    if (m_pChannel)
    {
        m_pChannel->Disconnect();
        m_pChannel->SetSegmentList(nullptr);
        m_pChannel.reset();
    }
    m_state.SetChannel(nullptr);
}

int cNetClient::ResetLanDrv()
{
    m_state.EmptyState();
    DropChannel();
    m_pDriver.reset();
    m_bConnected = 0;
    m_pDriver = MakeNetDriver();
    return 1;
}

int cNetClient::Init(int, const char* host, int port)
{
    ResetLanDrv();
    return m_pDriver->Open(host, port) ? 1 : 0;
}

// Returns 1 only while the attempt is pending. Success and failure both return 0; m_bConnected
// tells them apart.
int cNetClient::TryConnect()
{
    if (!m_pDriver) return 0;
    cLanDataChannel* channel = nullptr;
    if (!m_pDriver->PollConnect(&channel))
    {
        m_bConnected = 0;
        return 0;
    }
    if (!channel) return 1;
    m_pChannel.reset(channel);
    m_pChannel->SetSegmentList(&m_state);
    m_pChannel->GetAddress(&m_server);
    m_bConnected = 1;
    return 0;
}

int cNetClient::IsConnected()
{
    return m_bConnected ? 1 : IsPlaying() != 0;
}

int cNetClient::ConnectionSucceeded()
{
    return m_pChannel ? 1 : IsPlaying() != 0;
}

int cNetClient::IsLocalConnection()
{
    return m_pChannel && m_pChannel->IsLocal() ? 1 : 0;
}

void cNetClient::ReceiveServerMessages(int frame)
{
    if (IsPlaying()) return;
    // A frame of -1 counts on from the last, so 41 becomes 42; this happens even without a
    // channel.
    m_nFrame = frame == -1 ? m_nFrame + 1 : frame;
    if (!m_pDriver || !m_pChannel) return;
    // What waits in the socket is read this frame, not the next.
    m_pDriver->Receive();
    ReceivePayloads(*m_pChannel, m_state, this);
    if (m_state.Flooded() && m_bConnected)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_NET,
                                "cNetClient: server %s:%d sent more than %d unread messages; dropped\n",
                                m_server.name, m_server.port, cNetGameState::kMaxQueuedMessages);
        m_pChannel->Disconnect();
    }
    if (m_pChannel->IsClosed()) m_bConnected = 0;
}

void cNetClient::SendMessages()
{
    if (m_pChannel) m_state.SendUnreliableMessages(m_pChannel.get());
    // If ReceiveServerMessages has already read the socket this frame, the UDP driver's Update
    // does not read it again.
    if (!IsPlaying() && m_pDriver) m_pDriver->Update();
}

void cNetClient::RxTx()
{
    if (!IsPlaying() && m_pDriver) m_pDriver->Update();
}

int cNetClient::SendCustomSegment(const unsigned char* data, int length, int mode)
{
    return m_pChannel ? m_state.SendCustomSegment(data, length, mode) : 0;
}

int cNetClient::QueryInfo(int type, int what, char* out, int size)
{
    if (!out || size < 4) return 0;
    int value = 0;
    int result = 0;
    if (type == NET_QUERY_DRIVER && m_pDriver)
        result = m_pDriver->GetStat(what, &value, sizeof value);
    else if (type == NET_QUERY_CHANNEL && m_pChannel)
        result = m_pChannel->GetStat(what, &value, sizeof value);
    // Copying from a local int spares out any alignment need and leaves it untouched on failure.
    if (result) std::memcpy(out, &value, sizeof value);
    return result;
}

void cNetClient::EnableRemotePing(int on)
{
    if (!m_pDriver) return;
    // The cast gives null for a missing channel or another channel type, and the request is then
    // ignored.
    if (auto* channel = dynamic_cast<cLanRdpChannel*>(m_pChannel.get())) channel->SetKeepAlive(on);
}

void cNetClient::StopListening()
{
    if (m_pDriver) m_pDriver->Close();
    m_bConnected = 0;
}
