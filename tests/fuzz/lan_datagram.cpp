// Received datagrams through the UDP driver's dispatcher and a connected reliable channel: the
// input is a series of datagrams, each a 16-bit length and its bytes, sent on loopback by a peer
// that completed the handshake. The channel has reliable segments of its own in flight, so that
// acknowledgements reach its queue too.
#include "net/lan_raw_peer.h"
#include "net/lan_test_peers.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"
#include "support/fuzz_datagrams.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Seeds()
{
    std::vector<uint8_t> unreliable = test::DataPacket(SEG_UNRELIABLE, "state");
    std::vector<uint8_t> ackThenData = {SEG_ACK, 2};
    const std::vector<uint8_t> data = test::SequencedData(3, "after the ack");
    ackThenData.insert(ackThenData.end(), data.begin(), data.end());
    std::vector<uint8_t> bundledThenReset = test::SequencedData(2, "two");
    for (const std::vector<uint8_t>& more : {test::SequencedData(3, "three"), std::vector<uint8_t>{SEG_RST}})
        bundledThenReset.insert(bundledThenReset.end(), more.begin(), more.end());
    return {
        test::FramedDatagrams(
            {test::SequencedData(2, "two"), test::SequencedData(4, "four"), test::SequencedData(3, "three")}),
        test::FramedDatagrams({{SEG_ACK, 2}, {SEG_ACK, 3}, {SEG_ACK, 2}, bundledThenReset}),
        test::FramedDatagrams({ackThenData, unreliable, {SEG_NUL, 1, 0, 0, 0}, {SEG_NUL_ACK, 0}}),
        test::FramedDatagrams({test::SynPacket(),
                               {SEG_SERVERINFO_REQUEST},
                               {SEG_SERVERINFO, 4, 0, 'a', 'b', 'c', 0},
                               {SEG_RST}}),
    };
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cLanUdpDriver server(33554432);
    server.Listen(0, 2);
    const int port = server.GetBoundPort();
    server.SetServerInfo(reinterpret_cast<const uint8_t*>("abc"), 4);
    test::RawPeer peer(port);
    std::unique_ptr<cLanDataChannel> channel(test::RawHandshake(server, port, peer));
    if (!channel) return 0;
    test::TestSegmentList list;
    channel->SetSegmentList(&list);
    for (int i = 0; i < 5; ++i)
        list.Queue("queued " + std::to_string(i));
    server.Update();

    for (const std::vector<uint8_t>& datagram : test::SplitDatagrams(data, size))
        peer.Send(datagram);
    for (int i = 0; i < 3; ++i)
        server.Update();
    test::ReadAll(channel.get());
    test::ReadAll(channel.get(), false);
    channel->Disconnect();
    return 0;
}
