// The network game state: game messages packed into net segments inside reliable and unreliable
// packets, checked against hand-written bytes; payloads split back into messages; the queue the
// reliable channel walks; the bounded incoming queue.
#include "quorblet/net_game_state.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace
{
using tBytes = std::vector<uint8_t>;

// A channel that numbers segments from a given sequence and keeps the unreliable packets.
class RecordingChannel : public cLanDataChannel
{
public:
    // Fails with 0 while m_bConnected is false, which lets a test see what the state does when no
    // sequence can be had. Otherwise the number goes both into the segment and to the caller.
    int BeginSegment(cDataSegment* segment, int* sequence) override
    {
        if (!m_bConnected) return 0;
        segment->m_nSequence = m_nNext;
        *sequence = m_nNext++;
        return 1;
    }
    int SendUnreliable(uint8_t* packet, unsigned length) override
    {
        // Copies the bytes, so they can be compared after the call has returned.
        m_unreliable.emplace_back(packet, packet + length);
        return 1;
    }

    bool m_bConnected = true;
    int m_nNext = 7;
    std::vector<tBytes> m_unreliable;
};

struct BoundState
{
    // Binding gives the state the channel it takes its sequence numbers from. The state is
    // declared last and so is destroyed before the channel.
    BoundState() { channel.SetSegmentList(&state); }
    RecordingChannel channel;
    cNetGameState state;
};

// Returns the bytes of the first queued packet, or nothing when the queue is empty. The packet
// stays queued, but the state's cursor moves to the front.
tBytes QueuedPacket(cNetGameState& state)
{
    if (!state.Begin()) return {};
    cDataSegment* segment = state.Get();
    return tBytes(segment->GetData(), segment->GetData() + segment->GetSize());
}

// Drains the incoming queue. An empty message comes back as a non-null pointer with length 0, so
// it does not end the loop.
std::vector<std::string> Messages(cNetGameState& state)
{
    std::vector<std::string> messages;
    // Starts at -1 so that a call that failed to set the length would show up at once.
    int length = -1;
    while (unsigned char* message = state.ReadCustomMessage(&length))
    {
        messages.emplace_back(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
        cNetGameState::ReleaseBuffer(message);
        // ReleaseBuffer also clears the caller's pointer.
        EXPECT_EQ(message, nullptr);
    }
    return messages;
}

static_assert(!std::is_copy_constructible_v<cNetGameState> && !std::is_copy_assignable_v<cNetGameState>,
              "the state owns its queues");

TEST(NetGameState, PacketsMatchTheWireBytes)
{
    BoundState bound;
    const unsigned char message[] = {'A', 'B'};
    ASSERT_EQ(bound.state.SendCustomSegment(message, 2, NET_SEND_RELIABLE), 1);
    // A type byte 4, the sequence 7 in four bytes and the length 5 in two, low byte first; then
    // the net segment with its type 4, its length 2 and the text. The 5 counts the three-byte
    // segment header and two characters.
    EXPECT_EQ(QueuedPacket(bound.state), (tBytes{4, 7, 0, 0, 0, 5, 0, 4, 2, 0, 'A', 'B'}));

    // Unreliable messages of a frame share a packet that leaves at the end of the frame.
    ASSERT_EQ(bound.state.SendCustomSegment(message, 2, NET_SEND_UNRELIABLE), 1);
    // A null pointer is accepted when the length is 0 and gives an empty message.
    ASSERT_EQ(bound.state.SendCustomSegment(nullptr, 0, NET_SEND_UNRELIABLE), 1);
    EXPECT_TRUE(bound.channel.m_unreliable.empty());
    EXPECT_EQ(bound.state.SendUnreliableMessages(&bound.channel), 0);
    ASSERT_EQ(bound.channel.m_unreliable.size(), 1u);
    // The length 8 is 5 bytes for "AB" with its header and 3 for the empty message. The sequence
    // is still zero because this channel does not fill it in.
    EXPECT_EQ(bound.channel.m_unreliable[0], (tBytes{9, 0, 0, 0, 0, 8, 0, 4, 2, 0, 'A', 'B', 4, 0, 0}));

    ASSERT_EQ(bound.state.SendCustomSegment(nullptr, 0, NET_SEND_UNRELIABLE), 1);
    bound.state.SendUnreliableMessages(&bound.channel);
    EXPECT_EQ(bound.channel.m_unreliable[1], (tBytes{9, 0, 0, 0, 0, 3, 0, 4, 0, 0}));
    // A message that would take the packet past its share sends the packet before it.
    const std::vector<unsigned char> big(cNetGameState::kSharedPacketBytes - NET_SEGMENT_HEADER, 'b');
    bound.state.SendCustomSegment(message, 2, NET_SEND_UNRELIABLE);
    bound.state.SendCustomSegment(big.data(), static_cast<int>(big.size()), NET_SEND_UNRELIABLE);
    ASSERT_EQ(bound.channel.m_unreliable.size(), 3u);
    EXPECT_EQ(bound.channel.m_unreliable[2].size(), 7u + 5u);
    bound.state.SendUnreliableMessages(&bound.channel);
    EXPECT_EQ(bound.channel.m_unreliable.at(3).size(), 7u + 1200u);
    // Unknown modes send nothing.
    EXPECT_EQ(bound.state.SendCustomSegment(message, 2, 3), 1);
    bound.state.SendUnreliableMessages(&bound.channel);
    EXPECT_EQ(bound.state.Size(), 1);
    EXPECT_EQ(bound.channel.m_unreliable.size(), 4u);
}

TEST(NetGameState, ReliableMessagesShareAPacketUntilItIsSent)
{
    BoundState bound;
    const unsigned char ab[] = {'A', 'B'};
    ASSERT_EQ(bound.state.SendCustomSegment(ab, 2, NET_SEND_RELIABLE), 1);
    ASSERT_EQ(bound.state.SendCustomSegment(ab, 1, NET_SEND_RELIABLE), 1);
    // The second message adds 4 bytes, so the length grows from 5 to 9 while the sequence stays 7.
    EXPECT_EQ(QueuedPacket(bound.state), (tBytes{4, 7, 0, 0, 0, 9, 0, 4, 2, 0, 'A', 'B', 4, 1, 0, 'A'}));
    EXPECT_EQ(bound.state.Size(), 1);

    // Once sent, a packet stays as it went out: the next message starts a packet of its own.
    bound.state.Get()->m_nSendCount = 1;
    ASSERT_EQ(bound.state.SendCustomSegment(ab, 2, NET_SEND_RELIABLE), 1);
    EXPECT_EQ(bound.state.Size(), 2);

    // A message that would take the packet past its share starts a new one, too.
    const std::vector<unsigned char> big(cNetGameState::kSharedPacketBytes - 2 * NET_SEGMENT_HEADER - 2, 'b');
    ASSERT_EQ(bound.state.SendCustomSegment(big.data(), static_cast<int>(big.size()), NET_SEND_RELIABLE), 1);
    EXPECT_EQ(bound.state.Size(), 2);
    ASSERT_EQ(bound.state.SendCustomSegment(ab, 1, NET_SEND_RELIABLE), 1);
    EXPECT_EQ(bound.state.Size(), 3);
}

TEST(NetGameState, LongMessagesAreCutTo32768Bytes)
{
    BoundState bound;
    const std::vector<unsigned char> message(40000, 'x');
    ASSERT_EQ(bound.state.SendCustomSegment(message.data(), 40000, NET_SEND_RELIABLE), 1);
    const tBytes packet = QueuedPacket(bound.state);
    ASSERT_EQ(packet.size(), 7u + 3u + 32768u);
    // The length is 32771, which needs the full unsigned 16 bits; read as a signed value it would
    // be negative.
    EXPECT_EQ(packet[5] | packet[6] << 8, 32768 + 3);
    EXPECT_EQ(packet[8] | packet[9] << 8, 32768);

    ASSERT_EQ(bound.state.SendCustomSegment(message.data(), 40000, NET_SEND_UNRELIABLE), 1);
    bound.state.SendUnreliableMessages(&bound.channel);
    // A long message is not split at the shared size; it travels alone in one large packet.
    EXPECT_EQ(bound.channel.m_unreliable.at(0).size(), 7u + 3u + 32768u);
}

TEST(NetGameState, NothingIsQueuedWithoutAChannelThatNumbers)
{
    const unsigned char message[] = {1};
    cNetGameState unbound;
    EXPECT_EQ(unbound.SendCustomSegment(message, 1, NET_SEND_RELIABLE), 0);
    EXPECT_EQ(unbound.SendCustomSegment(message, 1, NET_SEND_UNRELIABLE), 0);

    BoundState bound;
    bound.channel.m_bConnected = false;
    // A reliable packet needs its number when it is queued, so a refused BeginSegment must leave
    // nothing behind.
    EXPECT_EQ(bound.state.SendCustomSegment(message, 1, NET_SEND_RELIABLE), 0);
    EXPECT_EQ(bound.state.Size(), 0);
    EXPECT_EQ(bound.state.SendCustomSegment(message, -1, NET_SEND_UNRELIABLE), 0);
    // A null pointer is refused as soon as a length comes with it.
    EXPECT_EQ(bound.state.SendCustomSegment(nullptr, 5, NET_SEND_UNRELIABLE), 0);
    EXPECT_TRUE(bound.channel.m_unreliable.empty());
}

struct tParseCase
{
    const char* name;
    tBytes payload;
    // 1 when the whole payload was well formed, 0 when parsing stopped at a bad segment; messages
    // before that segment are still delivered.
    int result;
    std::vector<std::string> messages;
};

class NetGameStateParse : public ::testing::TestWithParam<tParseCase>
{
};

TEST_P(NetGameStateParse, SplitsPayloadsIntoMessagesInOrder)
{
    cNetGameState state;
    const tBytes& payload = GetParam().payload;
    // Parsing works without a channel, so null is passed.
    EXPECT_EQ(state.ParseNetSegment(nullptr, payload.data(), static_cast<int>(payload.size())),
              GetParam().result);
    EXPECT_EQ(Messages(state), GetParam().messages);
}

tBytes Oversized()
{
    tBytes payload = {4, 0x01, 0x80}; // 32769 bytes announced and present
    // The body really is there, so only the size limit can be the reason for refusing it.
    payload.resize(3 + 32769, 'z');
    return payload;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetGameStateParse,
    ::testing::Values(
        tParseCase{"two_segments", {4, 2, 0, 'h', 'i', 4, 3, 0, 'y', 'o', 'u'}, 1, {"hi", "you"}},
        tParseCase{"empty_message", {4, 0, 0, 4, 1, 0, '!'}, 1, {"", "!"}},
        tParseCase{"empty_payload", {}, 1, {}},
        tParseCase{"second_of_type_5", {4, 1, 0, 'a', 5, 1, 0, 'b'}, 0, {"a"}},
        tParseCase{"one_byte_more_than_held", {4, 3, 0, 'a', 'b'}, 0, {}},
        tParseCase{"header_cut_short", {4, 1, 0, 'a', 4, 1}, 0, {"a"}},
        tParseCase{"type_byte_alone", {4}, 0, {}}, tParseCase{"over_32768", Oversized(), 0, {}}),
    [](const ::testing::TestParamInfo<tParseCase>& info) { return std::string(info.param.name); });

TEST(NetGameState, BeginWalksTheQueueInSequenceOrderAndAcknowledgeEmptiesIt)
{
    BoundState bound;
    const unsigned char message[] = {'m'};
    // Queued out of order on purpose: the state has to sort by sequence, not by time of arrival.
    for (int sequence : {7, 5, 6})
    {
        bound.channel.m_nNext = sequence;
        ASSERT_EQ(bound.state.SendCustomSegment(message, 1, NET_SEND_RELIABLE), 1);
        for (bound.state.Begin(); bound.state.Get(); bound.state.Next())
            bound.state.Get()->m_nSendCount = 1; // sent: the next message gets a packet of its own
    }
    std::vector<int> order;
    for (void* cursor = bound.state.Begin(); cursor != bound.state.End(); cursor = bound.state.Next())
        order.push_back(bound.state.Get()->GetData()[1]);
    EXPECT_EQ(order, (std::vector<int>{5, 6, 7}));

    // Acknowleadge removes the segment under the cursor and moves to the next one, returning null
    // if there is none. Removing 5 leaves the cursor on 6, Next steps to 7, and removing 7 leaves
    // only 6 queued.
    ASSERT_NE(bound.state.Begin(), nullptr);
    EXPECT_NE(bound.state.Acknowleadge(), nullptr); // 6 follows
    EXPECT_EQ(bound.state.Get()->GetData()[1], 6);
    bound.state.Next();
    EXPECT_EQ(bound.state.Acknowleadge(), nullptr); // 7 was the last
    EXPECT_EQ(bound.state.Size(), 1);
    ASSERT_NE(bound.state.Begin(), nullptr);
    EXPECT_EQ(bound.state.Acknowleadge(), nullptr);
    EXPECT_EQ(bound.state.Size(), 0);
    EXPECT_EQ(bound.state.Begin(), nullptr);
    // Clearing is left to acknowledgements and EmptyState.
    bound.state.SendCustomSegment(message, 1, NET_SEND_RELIABLE);
    // Nothing has been sent in between, so both messages share one packet and the size is 1.
    bound.state.SendCustomSegment(message, 1, NET_SEND_RELIABLE);
    bound.state.Clear();
    EXPECT_EQ(bound.state.Size(), 1);
    bound.state.EmptyState();
    EXPECT_EQ(bound.state.Size(), 0);
}

TEST(NetGameState, IncomingQueueIsBoundedAndAFloodIsReported)
{
    cNetGameState state;
    // Datagram-sized payloads of empty messages, three bytes each.
    tBytes payload;
    for (int i = 0; i < 5000; ++i)
        payload.insert(payload.end(), {4, 0, 0});
    int refused = 0;
    // Stops at the first flood, so only the payload that crosses the limit can be refused. The
    // queue then stands at exactly the maximum, which shows that this payload was taken up to the
    // limit.
    for (int i = 0; i < 5 && !state.Flooded(); ++i)
        refused += state.ParseNetSegment(nullptr, payload.data(), static_cast<int>(payload.size())) == 0;
    EXPECT_TRUE(state.Flooded());
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(state.GetQueuedMessageCount(), cNetGameState::kMaxQueuedMessages);
    // Once flooded nothing more is queued, until the state is emptied.
    const unsigned char one[] = {4, 1, 0, 'x'};
    EXPECT_EQ(state.ParseNetSegment(nullptr, one, 4), 0);
    state.EmptyState();
    EXPECT_FALSE(state.Flooded());
    EXPECT_EQ(state.ParseNetSegment(nullptr, one, 4), 1);

    // The bound counts bytes too: 129 messages of 32768 bytes pass 4 MB.
    cNetGameState big;
    // The length bytes 0 and 0x80 make 0x8000, or 32768, the longest message allowed.
    tBytes large = {4, 0, 0x80};
    large.resize(3 + 32768, 'b');
    int accepted = 0;
    // Nothing is read meanwhile, so the byte limit must end this loop: 4 MB divided by 32768 lets
    // 128 messages in, and the next one is refused.
    while (big.ParseNetSegment(nullptr, large.data(), static_cast<int>(large.size())))
        ++accepted;
    EXPECT_EQ(accepted, cNetGameState::kMaxQueuedBytes / 32768);
    EXPECT_TRUE(big.Flooded());
}
} // namespace
