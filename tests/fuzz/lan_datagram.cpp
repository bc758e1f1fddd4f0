// Received datagrams through the UDP driver's dispatcher and a connected reliable channel: the
// input is a series of datagrams, each a 16-bit length and its bytes, sent on loopback by a peer
// that completed the handshake. The channel has reliable segments of its own in flight, so that
// acknowledgements reach its queue too.
#include "net/lan_raw_peer.h"
#include "net/lan_test_peers.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr size_t kMaxDatagrams = 64;

std::string Framed(const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::string input;
    for (const std::vector<uint8_t>& d : datagrams)
    {
        input.push_back(static_cast<char>(d.size() & 0xFF));
        input.push_back(static_cast<char>(d.size() >> 8));
        input.append(d.begin(), d.end());
    }
    return input;
}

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
        Framed(
            {test::SequencedData(2, "two"), test::SequencedData(4, "four"), test::SequencedData(3, "three")}),
        Framed({{SEG_ACK, 2}, {SEG_ACK, 3}, {SEG_ACK, 2}, bundledThenReset}),
        Framed({ackThenData, unreliable, {SEG_NUL, 1, 0, 0, 0}, {SEG_NUL_ACK, 0}}),
        Framed({test::SynPacket(),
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

    size_t offset = 0;
    for (size_t count = 0; count < kMaxDatagrams && offset + 2 <= size; ++count)
    {
        const size_t length = data[offset] | (data[offset + 1] << 8);
        offset += 2;
        const size_t take = length < size - offset ? length : size - offset;
        // Exactly the datagram's bytes, so that a read beyond them is caught.
        peer.Send(std::vector<uint8_t>(data + offset, data + offset + take));
        offset += take;
    }
    for (int i = 0; i < 3; ++i)
        server.Update();
    test::ReadAll(channel.get());
    test::ReadAll(channel.get(), false);
    channel->Disconnect();
    return 0;
}
