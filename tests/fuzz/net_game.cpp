// Hostile datagrams from a connected client of a network server: the input is a series of
// datagrams, each a 16-bit length and its bytes, sent on loopback by a peer that completed the
// handshake; the server reads, hands out and answers its messages. The whole input also goes
// straight into a game state as one payload of net segments.
#include "net/lan_raw_peer.h"
#include "net/lan_test_peers.h"
#include "quorblet/lan_udp_driver.h"
#include "quorblet/net_server.h"
#include "support/fuzz_datagrams.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::string Segments(const std::vector<std::string>& messages)
{
    std::string payload;
    for (const std::string& m : messages)
    {
        payload.push_back(4);
        payload.push_back(static_cast<char>(m.size() & 0xFF));
        payload.push_back(static_cast<char>(m.size() >> 8));
        payload += m;
    }
    return payload;
}

std::vector<std::string> Seeds()
{
    std::vector<uint8_t> unreliable = test::DataPacket(SEG_UNRELIABLE, Segments({"position"}));
    PutI32(unreliable.data() + 1, 1);
    return {
        test::FramedDatagrams({test::SequencedData(2, Segments({"hello", "two"})), unreliable,
                               test::SequencedData(3, Segments({std::string(300, 'x')}))}),
        test::FramedDatagrams({test::SequencedData(2, "\x04\x05\x00ab"),
                               test::SequencedData(3, "\x05\x01\x00z"),
                               {SEG_ACK, 2},
                               {SEG_RST}}),
    };
}

// A server with one raw peer connected as its client; false when the handshake did not finish.
bool Connect(cNetServer& server, test::RawPeer*& peer, std::unique_ptr<test::RawPeer>& owner)
{
    server.Create(0, 0, 2);
    server.CheckNewClients(); // binds the socket
    auto* udp = dynamic_cast<cLanUdpDriver*>(server.GetDriver());
    if (!udp || udp->GetBoundPort() < 0) return false;
    owner = std::make_unique<test::RawPeer>(udp->GetBoundPort());
    peer = owner.get();
    peer->Send(test::SynPacket());
    server.RxTx();
    const std::vector<uint8_t> answer = peer->Receive();
    if (answer.size() != kSynAckSize || answer[0] != SEG_SYN_ACK) return false;
    peer->Send({SEG_ACK, answer[2]});
    return test::PumpUntil([&] { server.RxTx(), server.CheckNewClients(); },
                           [&] { return server.GetClientCount() == 1; });
}

// Reads every message of every client, as a game would, and answers each.
class FuzzServer : public cNetServer
{
public:
    void Frame()
    {
        CheckNewClients();
        ReceiveClientMessages();
        for (int n = 0; n < GetClientCount(); ++n)
        {
            const int id = GetClientId(n);
            int length = 0;
            while (unsigned char* m = GetClientById(id)->m_state.ReadCustomMessage(&length))
            {
                SendMessageToClient(m, length, length % 2 ? NET_SEND_UNRELIABLE : NET_SEND_RELIABLE, id);
                cNetGameState::ReleaseBuffer(m);
            }
        }
        DispatchMessages();
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(Seeds());
    cObjManager::SetDriverType(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cNetGameState state;
    state.ParseNetSegment(nullptr, data, static_cast<int>(size < 0x7FFFFFFF ? size : 0x7FFFFFFF));
    int length = 0;
    while (unsigned char* m = state.ReadCustomMessage(&length))
        cNetGameState::ReleaseBuffer(m);

    FuzzServer server;
    test::RawPeer* peer = nullptr;
    std::unique_ptr<test::RawPeer> owner;
    if (!Connect(server, peer, owner)) return 0;
    for (const std::vector<uint8_t>& datagram : test::SplitDatagrams(data, size))
        peer->Send(datagram);
    for (int i = 0; i < 3; ++i)
        server.Frame();
    return 0;
}
