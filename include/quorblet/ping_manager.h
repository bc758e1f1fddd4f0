// cPingManager: round-trip times to hosts by ICMP echo, for a server browser or a connection
// screen. The game starts pings by host, polls once a frame and shows each ping's text.
#pragma once

#include <cstdint>
#include <map>
#include <netinet/in.h>

struct tPingInfo
{
    int32_t id;
    sockaddr_in target; // port 0
    int32_t state;      // 0 due to send, 1 waiting for the reply, 2 answered
    uint8_t byte;       // the caller's, kept
    int32_t timeout;    // milliseconds
    char text[32];      // "Pinging", "Timeout" or the mean round trip
    float mean;         // microseconds
    uint32_t sendTime;
    uint32_t answerTime;
    int32_t replies;
};

// Uses an ICMP datagram socket where the system allows one, else a raw socket; without either the
// manager is inert (StartPing returns -1, PollPing does nothing), says why once in the log and
// keeps the reason for GetSocketError. Copies own a duplicate of the socket. Round trips are
// measured to the moment the system received the reply, not to the poll that reads it.
class cPingManager
{
public:
    cPingManager();
    cPingManager(const cPingManager& other);
    cPingManager& operator=(const cPingManager& other);
    ~cPingManager();

    // The id of a new ping, or of the existing one to the same address; -1 when the socket is
    // invalid or the host does not resolve.
    int StartPing(const char* host, int timeoutMs, uint8_t byte);
    void PollPing();
    // The ping's display text, or "Error" for an unknown id.
    const char* GetPing(int id) const;
    void RemoveAllPings() { m_pings.clear(); }
    // 0 while the manager has its socket, else the system's error number from opening it.
    int GetSocketError() const { return m_nSocketError; }

private:
    void FillIcmpData(uint8_t* buffer, int length, const uint8_t* payload, int payloadLength) const;
    static uint16_t CheckSum(const uint8_t* bytes, int length);
    // Round trip in microseconds of this process's echo reply, or -1 for any other packet.
    double DecodeResponse(const uint8_t* packet, int length, uint64_t arrival) const;
    tPingInfo* GetByAddr(uint32_t address);
    void Send(tPingInfo& ping);
    void ReceiveOne();

    int m_nNextId = 1;
    int m_socket = -1;
    int m_bDatagram = 0; // datagram sockets get replies without the IP header
    int m_nSocketError = 0;
    std::map<int, tPingInfo> m_pings;
};
