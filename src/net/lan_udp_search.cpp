// cLanUdpDriver: server search. A client sends SEG_SERVERINFO_REQUEST from port 7778 to the game
// port (broadcast or one host); listening servers answer with their published SEG_SERVERINFO.
#include "net/lan_socket.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_udp_driver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int kSearchPort = 7778;
constexpr int kLogChannelNet = LOG_CHANNEL_NET;
constexpr int kLogChannelUnnamed = LOG_CHANNEL_GENERAL;

// Host text with an optional ":port" suffix; 0 when the host part is empty or the port is not a
// number in range.
int SplitHostPort(const char* text, std::string& host, int& port)
{
    host = text;
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos)
    {
        const std::string digits = host.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || value < 0 || value > 65535) return 0;
        port = static_cast<int>(value);
        host.resize(colon);
    }
    return !host.empty();
}
} // namespace

int cLanUdpDriver::RequestServerInfo(int port, const char* host)
{
    if (m_socket < 0)
    {
        m_socket = OpenUdpSocket(true);
        if (m_socket < 0)
        {
            cDebugSystem::SendToLog(kLogChannelNet,
                                    "RequestServerInfo: failed to create search socket (err=%d)!\n", errno);
            return 0;
        }
        if (!BindAnyAddress(m_socket, kSearchPort))
            cDebugSystem::SendToLog(kLogChannelUnnamed, "RequestServerInfo: Failed to bind to %d. error=%d\n",
                                    kSearchPort, errno);
        m_bKeepSocket = 0;
    }
    else
    {
        m_bKeepSocket = 1;
    }
    ClearServerList();

    uint32_t address = htonl(INADDR_BROADCAST);
    if (host && *host)
    {
        std::string name;
        if (!SplitHostPort(host, name, port) || !ResolveHost(name.c_str(), address)) return 0;
    }
    const uint8_t request = SEG_SERVERINFO_REQUEST;
    if (!SendTo(&request, kServerInfoRequestSize, MakeAddress(address, port)))
    {
        cDebugSystem::SendToLog(kLogChannelNet, "RequestServerInfo: sendto failed error=%d!\n", errno);
        CloseSocket(m_socket);
        return 0;
    }
    m_nMode = 1;
    m_nPort = kSearchPort;
    return 1;
}

int cLanUdpDriver::GetServerInfo(tServerInfo* out)
{
    if (!m_bKeepSocket)
    {
        CloseSocket(m_socket);
        m_nMode = 0;
        m_bListening = 0;
        m_nPort = -1;
    }
    return cLanDriver::GetServerInfo(out);
}

void cLanUdpDriver::DispatchServerInfoRequest(const sockaddr_in& from)
{
    if (m_pServerInfoCallback) m_pServerInfoCallback();
    if (!m_pServerInfoPacket) return;
    // A search from this machine's own network address is not answered. When the host name stands
    // for the loopback address, that rule would refuse every search on this machine, so loopback
    // senders are always answered.
    const uint32_t sender = from.sin_addr.s_addr;
    const bool loopback = (ntohl(sender) >> 24) == 127;
    if (!loopback && sender == HostFirstAddress()) return;
    SendTo(m_pServerInfoPacket, m_nServerInfoLength, from);
}

void cLanUdpDriver::DispatchServerInfo(const tPacket& packet, const sockaddr_in& from)
{
    // Listed already: the record would be refused, so spare the name look-up.
    for (const tServerInfo& listed : m_servers)
        if (listed.address == from.sin_addr.s_addr) return;
    tServerInfo info{};
    HostNameOf(from.sin_addr.s_addr, info.name, sizeof info.name);
    info.address = from.sin_addr.s_addr;
    info.port = ntohs(from.sin_port);
    info.blob = const_cast<uint8_t*>(packet.payload); // AddServerInfo copies it
    info.blobLength = packet.payloadLength;
    AddServerInfo(&info);
}
