// cLanUdpDriver: the LAN driver for games between machines, over one UDP socket: the handshake,
// one cLanRdpChannel per peer, bandwidth pacing, receiving and dispatching every datagram, and
// server search by broadcast.
#pragma once

#include "quorblet/lan_driver.h"

#include <cstdint>
#include <netinet/in.h>
#include <vector>

class cLanRdpChannel;
struct tPacket;

// Every datagram is checked before use: a malformed, truncated or unexpected packet is dropped and
// counted (LANSTAT_DROPPED), and a peer is only ever the channel of its own address and port.
class cLanUdpDriver : public cLanDriver
{
    friend class cLanRdpChannel;

public:
    explicit cLanUdpDriver(int bandwidth);
    ~cLanUdpDriver() override;

    int Reserved(int) override { return 0; }
    cLanDataChannel* Listen(int port, int maxClients) override;
    void Close() override;
    cLanDataChannel* Connect(const char* host, int port) override;
    int Update() override;
    void Receive() override;
    int Open(const char* host, int port) override;
    int PollConnect(cLanDataChannel** out) override;
    int GetServerInfo(tServerInfo* out) override;
    int RequestServerInfo(int port, const char* host) override;
    int GetStat(int what, int* out, int size) override;

    // Packets from other machines are dropped while set.
    void IgnoreRemotes(int ignore) { m_bIgnoreRemotes = ignore; }
    // The port of the driver's socket (host order), -1 without one.
    int GetBoundPort() const;
    // Writes the statistics to the network log.
    void DumpStatistics() const;

private:
    int PrepareClient(const char* host, int port);
    cLanDataChannel* CompleteConnect(const tPacket& synAck);
    int SendSyn();
    int ReadSynAck(tPacket& packet);
    void KeepSynAck(const tPacket& packet, const sockaddr_in& from);
    void ReceiveAll();
    int Dispatch(const uint8_t* bytes, int size, const sockaddr_in& from);
    void DispatchSyn(cLanRdpChannel* channel, const tPacket& packet, const sockaddr_in& from);
    void DispatchAck(cLanRdpChannel* channel, const tPacket& packet);
    void DispatchData(cLanRdpChannel* channel, const tPacket& packet);
    void DispatchRst(const sockaddr_in& from);
    void DispatchNul(cLanRdpChannel* channel, const tPacket& packet);
    void DispatchServerInfoRequest(const sockaddr_in& from);
    void DispatchServerInfo(const tPacket& packet, const sockaddr_in& from);
    void DispatchUnreliable(cLanRdpChannel* channel, const tPacket& packet);
    bool AtClientLimit() const;
    bool MakeRoomForHalfOpen();
    bool CompleteHandshake(cLanRdpChannel* channel);
    cLanRdpChannel* FindChannel(const sockaddr_in& from) const;
    void Forget(cLanRdpChannel* channel);
    void Retire(cLanRdpChannel* channel);
    void CheckChannels();
    bool KeepAlive(cLanRdpChannel* channel, uint32_t now);
    void ExpirePending(uint32_t now);
    bool Stalled(cLanRdpChannel* channel, uint32_t now);
    void Pump();
    struct tPumpCursor;
    bool FillDatagram(tPumpCursor& c);
    void CommitDatagram(tPumpCursor& c);
    int PacingRoom() const;
    int SendPaced(const uint8_t* bytes, int size, const sockaddr_in& to) const;
    int SendTo(const uint8_t* bytes, int size, const sockaddr_in& to) const;

    int m_socket = -1;
    int m_nPort = -1;
    int m_nMode = 0; // 0 client, 1 listening or searching
    int m_bListening = 0;
    int m_bIgnoreRemotes = 0;
    char m_szServerName[128] = "";
    sockaddr_in m_serverAddress{};
    int m_bSynOutstanding = 0;
    int m_nTries = 0;
    uint32_t m_nSynTime = 0;
    // A SYN_ACK that Update received during a polled connect, kept for the next PollConnect.
    int m_bSynAckKept = 0;
    uint8_t m_nKeptAccepted = 0;
    int32_t m_nKeptHandshake = 0;
    int32_t m_nKeptAnnounced = 0;
    std::vector<cLanRdpChannel*> m_connected;
    std::vector<cLanRdpChannel*> m_pending; // handshake not finished, or not yet handed out
    std::vector<cLanRdpChannel*> m_retired; // closed, still held by the layer above
    int m_bNewConnection = 0;
    int m_nMaxClients = 0;
    int32_t m_nAnnounced = 512;
    int m_nBandwidth;
    int m_nRate = 0;
    std::vector<uint8_t> m_receiveBuffer;
    uint32_t m_nReceivedAt = 0;           // the tick when the datagram being dispatched was read
    bool m_bReceivedThisFrame = false;    // Receive ran since the last Update
    std::vector<uint8_t> m_sendBuffer;    // the datagram the pump is filling
    std::vector<cDataSegment*> m_carried; // the segments in it
    int m_nResends = 0;
    int m_nSent = 0;
    int m_nReceived = 0;
    int m_nReads = 0;
    int m_nRequests = 0;
    int m_nRefused = 0;
    int m_nAccepted = 0;
    int m_nDropped = 0;
    int m_bKeepSocket = 0;
};
