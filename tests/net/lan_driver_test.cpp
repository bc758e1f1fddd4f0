#include "lan_test_peers.h"
#include "quorblet/lan_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
tServerInfo Record(uint32_t address, const char* blob)
{
    tServerInfo info{};
    std::snprintf(info.name, sizeof info.name, "server");
    info.address = address;
    info.port = 5000;
    info.blob = reinterpret_cast<uint8_t*>(const_cast<char*>(blob));
    info.blobLength = static_cast<int32_t>(std::strlen(blob) + 1);
    return info;
}

TEST(LanDriver, FoundServersAreListedOncePerAddressOldestFirst)
{
    cLanDriver driver;
    const tServerInfo first = Record(0x0100007F, "first");
    const tServerInfo again = Record(0x0100007F, "again");
    const tServerInfo other = Record(0x0200007F, "other");
    driver.AddServerInfo(&first);
    driver.AddServerInfo(&again);
    driver.AddServerInfo(&other);

    tServerInfo out{};
    ASSERT_EQ(driver.GetServerInfo(&out), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(out.blob), "first");
    EXPECT_NE(out.blob, first.blob); // a copy that the caller now owns
    ClearServerInfo(&out);
    EXPECT_EQ(out.blob, nullptr);
    ASSERT_EQ(driver.GetServerInfo(&out), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(out.blob), "other");
    ClearServerInfo(&out);
    EXPECT_EQ(driver.GetServerInfo(&out), 0);

    driver.AddServerInfo(&first);
    driver.ClearServerList();
    EXPECT_EQ(driver.GetServerInfo(&out), 0);
}

TEST(LanDriver, PublishedServerInfoIsAReadyPacket)
{
    // The packet is written by the driver itself; a search answer is checked end to end in the
    // UDP driver's tests. Here: the length limit of its 16-bit field.
    cLanDriver driver;
    EXPECT_EQ(driver.SetServerInfo(reinterpret_cast<const uint8_t*>("abc"), 4), 1);
    std::vector<uint8_t> tooLong(70000);
    EXPECT_EQ(driver.SetServerInfo(tooLong.data(), static_cast<unsigned>(tooLong.size())), 0);
}

TEST(LanDriver, SegmentListAndChannelAreBoundBothWays)
{
    cLanDataChannel channel;
    test::TestSegmentList list;
    EXPECT_EQ(channel.SetSegmentList(&list), &list);
    EXPECT_EQ(channel.GetSegmentList(), &list);
    EXPECT_EQ(list.GetChannel(), &channel);
    // The base channel is never connected: nothing gets a number.
    cDataSegment segment;
    int sequence = 99;
    EXPECT_EQ(channel.BeginSegment(&segment, &sequence), 0);
    EXPECT_EQ(segment.m_nSequence, -1);
    EXPECT_EQ(sequence, 99);
}
} // namespace
