// cNetServer: the object manager of a networked game's server. Accepts clients up to its limit,
// one a frame (CheckNewClients), reads their payloads into one network game state each
// (ReceiveClientMessages), sends to one client or all (SendMessageToClient) and pumps the driver
// (DispatchMessages). A derived server reads each client's messages through GetClientById and
// reacts to lost clients in ClientDisconnected.
#pragma once

#include "quorblet/lan_driver.h"
#include "quorblet/net_game_state.h"
#include "quorblet/obj_manager.h"

#include <cstddef>
#include <memory>
#include <vector>

// One connected client of a server.
class cNetClientInfo
{
public:
    cNetClientInfo() = default;
    virtual ~cNetClientInfo();
    cNetClientInfo(const cNetClientInfo&) = delete;
    cNetClientInfo& operator=(const cNetClientInfo&) = delete;

    // The peer's name into out (at most size bytes with the terminating zero); 1 with a channel,
    // else "Not Connected" and 0.
    int GetRemoteName(char* out, int size) const;
    int GetRemotePort() const;
    // The peer's address in dotted form into out; 1 with a channel, else "0.0.0.0" and 0.
    int GetRemoteIp(char* out, int size) const;

    cNetGameState m_state;
    std::unique_ptr<cLanDataChannel> m_pChannel;
    int m_nId = -1;
};

class cNetServer : public cObjManager
{
public:
    cNetServer() = default;
    ~cNetServer() override;

    int IsServer() const override { return 1; }
    int IsClient() const override { return 0; }
    // Reads the lost client's name and port; derived servers react here.
    virtual void ClientDisconnected(int id);
    // Accepts at most one client: its id, or -1 (limit reached, nobody new).
    virtual int CheckNewClients();
    // Type 1 the driver's statistic (channel statistics summed over the clients), type 2 that of
    // the client at the position held as an int in out; 0 without them or with a size below 4.
    virtual int QueryInfo(int type, int what, char* out, int size);

    int Create(int, int port, int maxClients);
    // Deletes the driver; the clients are told, their records stay.
    int ShutdownServer();
    // Reads every client's payloads; closed clients, and those that flood their queue, go.
    void ReceiveClientMessages();
    void DispatchMessages();
    void RxTx();
    // To the client with the id, or to every client for -1.
    int SendMessageToClient(const void* data, int length, int mode, int id);
    int DisconnectClient(int id);
    void EnableRemotePing(int id, int on);
    int IgnoreRemotes(int on);
    int AreRemotesIgnored() const;

    int GetClientCount() const { return static_cast<int>(m_clients.size()); }
    int GetClientId(int n) const;
    int GetPort() const { return m_nPort; }
    int GetMaxClients() const { return m_nMaxClients; }
    cLanDriver* GetDriver() const { return m_pDriver.get(); }

protected:
    cNetClientInfo* GetClientById(int id) const;

private:
    using tClients = std::vector<std::unique_ptr<cNetClientInfo>>;

    void ReceiveFrom(cNetClientInfo& client);
    // Disconnects and removes the client at the position; the next position.
    tClients::iterator Remove(tClients::iterator at, bool disconnect);
    int SumChannelStat(int what) const;
    // Tells every client that the server goes (their channels stay until their records go).
    void ResetClients();

    tClients m_clients;
    int m_nUnused = 0;
    int m_nPort = -1;
    int m_nMaxClients = 0;
    std::unique_ptr<cLanDriver> m_pDriver;
    int m_nNextId = 1;
    int m_bIgnoreRemotes = 0;
};
