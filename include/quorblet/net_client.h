// cNetClient: the object manager of a networked game's client. Owns a LAN driver (the loopback
// driver when cObjManager's driver type is 0, else UDP) and its one connection to a server, with
// the network game state bound to it. The game drives it from its frame: TryConnect while
// connecting, then ReceiveServerMessages, ReadCustomMessage until null, SendCustomSegment, and
// SendMessages.
#pragma once

#include "quorblet/lan_driver.h"
#include "quorblet/net_game_state.h"
#include "quorblet/obj_manager.h"

#include <memory>

// The LAN transport's bandwidth budget of every network client and server, in bytes a second.
constexpr int NET_BANDWIDTH = 1 << 25;
// The budget of the drivers made from now on (NET_BANDWIDTH until set), for a game on a faster
// network or a measurement that should not be paced.
void SetNetBandwidth(int bytesPerSecond);
int GetNetBandwidth();

// Query types of QueryInfo: the driver's statistics, or the connection's.
enum eNetQuery
{
    NET_QUERY_DRIVER = 1,
    NET_QUERY_CHANNEL = 2,
};

// A new LAN driver of the kind cObjManager's driver type names.
std::unique_ptr<cLanDriver> MakeNetDriver();

class cNetClient : public cObjManager
{
public:
    cNetClient();
    ~cNetClient() override;

    int IsServer() const override { return 0; }
    int IsClient() const override { return 1; }
    // A derived client that plays back a recording returns non-zero: receiving and pumping then
    // do nothing, and it counts as connected.
    virtual int IsPlaying() { return 0; }
    // Type 1 the driver's statistic, type 2 the connection's; 0 without them or with a size
    // below 4.
    virtual int QueryInfo(int type, int what, char* out, int size);

    // A fresh driver of the configured kind, without connection or messages.
    int ResetLanDrv();
    // Starts connecting to the server; 1 when the driver could start.
    int Init(int, const char* host, int port);
    // One step of the connect: 1 while still trying, 0 once connected or given up (IsConnected
    // tells which).
    int TryConnect();
    int IsConnected();
    int ConnectionSucceeded();
    int IsLocalConnection();
    // Reads every payload the server sent into the game state; -1 for the next frame number. A
    // closed connection, or a server that floods the queue, clears the connected flag.
    void ReceiveServerMessages(int frame);
    void SendMessages();
    void RxTx();
    int SendCustomSegment(const unsigned char* data, int length, int mode);
    unsigned char* ReadCustomMessage(int* length) { return m_state.ReadCustomMessage(length); }
    void EnableRemotePing(int on);
    void StopListening();
    const char* GetRemoteName() const { return m_server.name; }
    int GetRemotePort() const { return m_server.port; }
    int GetRemoteInetAddr() const { return static_cast<int>(m_server.address); }

    cNetGameState& GetGameState() { return m_state; }
    cLanDriver* GetDriver() const { return m_pDriver.get(); }

private:
    void DropChannel();

    std::unique_ptr<cLanDriver> m_pDriver;
    std::unique_ptr<cLanDataChannel> m_pChannel;
    tLanAddress m_server{"Not available", 0, 0};
    int m_bConnected = 0;
    int m_nFrame = 0;
    cNetGameState m_state;
};
