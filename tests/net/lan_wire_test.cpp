/*
 * Pins the LAN packet format from both directions. The writers fill a buffer that is compared with
 * literal bytes, and ParsePacket is run on hand-written bytes and must return how many it used, or
 * 0 when it refuses them. No test relies on another, so a layout change shows up in the literals
 * here.
 */
#include "net/lan_wire.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(LanWire, FixedPacketsHaveTheirByteLayout)
{
    uint8_t bytes[16];
    ASSERT_EQ(WriteSyn(bytes, 0), 9);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 2, 0, 0}));
    ASSERT_EQ(WriteSynAck(bytes, true, 0x01020304), 10);
    // Multi-byte fields go out low byte first: 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10), (std::vector<uint8_t>{2, 1, 4, 3, 2, 1, 0, 2, 0, 0}));
    // The acknowledgement has room for one byte, so only the low eight bits of the number survive:
    // 0x1234 is sent as 0x34.
    ASSERT_EQ(WriteByteAck(bytes, SEG_ACK, 0x1234), 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 2), (std::vector<uint8_t>{3, 0x34}));
    ASSERT_EQ(WriteNul(bytes, -2), 5);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{6, 0xFE, 0xFF, 0xFF, 0xFF}));
    WriteDataHeader(bytes, SEG_UNRELIABLE, 7, 0x0102);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7), (std::vector<uint8_t>{9, 7, 0, 0, 0, 2, 1}));
}

TEST(LanWire, ParserReadsEveryFieldOfADataPacket)
{
    // Two packets in one datagram: a 7-byte header with payload length 3 makes 10 bytes, and the
    // final 5 is a packet of its own, parsed next from offset 10.
    const std::vector<uint8_t> bytes = {4, 0x10, 0, 0, 0, 3, 0, 'a', 'b', 'c', 5};
    tPacket packet;
    ASSERT_EQ(ParsePacket(bytes.data(), static_cast<int>(bytes.size()), packet), 10);
    EXPECT_EQ(packet.type, SEG_DATA);
    EXPECT_EQ(packet.first, 16);
    EXPECT_EQ(packet.payloadLength, 3);
    // The payload is not copied but points into the input, so a parsed packet is valid only as
    // long as those bytes are.
    EXPECT_EQ(packet.payload, bytes.data() + 7);
    ASSERT_EQ(ParsePacket(bytes.data() + 10, 1, packet), 1);
    EXPECT_EQ(packet.type, SEG_RST);
}

// Every packet type cut one byte short is refused, as are unknown types and lengths that claim
// more bytes than the datagram holds.
TEST(LanWire, ParserRefusesTruncatedAndUnknownPackets)
{
    struct tCase
    {
        std::vector<uint8_t> bytes;
        int used;
    };
    const tCase cases[] = {
        {{1, 0, 0, 0, 0, 0, 2, 0, 0}, 9},
        {{1, 0, 0, 0, 0, 0, 2, 0}, 0},
        {{2, 1, 1, 0, 0, 0, 0, 2, 0, 0}, 10},
        {{2, 1, 1, 0, 0, 0, 0, 2, 0}, 0},
        {{3, 9}, 2},
        {{3}, 0},
        {{4, 2, 0, 0, 0, 0, 0}, 7},
        {{4, 2, 0, 0, 0, 1, 0}, 0},
        {{4, 2, 0, 0, 0, 0xFF, 0xFF, 1}, 0},
        {{4, 2, 0, 0}, 0},
        {{6, 1, 0, 0, 0}, 5},
        {{6, 1, 0, 0}, 0},
        {{7}, 0},
        {{8, 0, 0, 0, 0, 0, 0, 0, 0}, 9},
        {{8, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{9, 0, 0, 0, 0, 2, 0, 'x'}, 0},
        {{10}, 1},
        {{11, 2, 0, 'a', 'b'}, 5},
        {{11, 3, 0, 'a', 'b'}, 0},
        {{11, 0}, 0},
        {{0}, 0},
        {{12, 1, 2, 3}, 0},
        {{255}, 0},
    };
    for (const tCase& c : cases)
    {
        tPacket packet;
        // The failure message reads the first byte, so a row in the table must hold at least one.
        EXPECT_EQ(ParsePacket(c.bytes.data(), static_cast<int>(c.bytes.size()), packet), c.used)
            << "type " << int(c.bytes[0]) << ", " << c.bytes.size() << " bytes";
    }
}
} // namespace
