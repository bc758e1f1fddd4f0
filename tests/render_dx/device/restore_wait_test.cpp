// The wait of a device reset for a lost device: it ends when the device can be reset, and gives
// up with a log line when that never comes instead of waiting for ever.
#include "render/dx/restore_wait.h"

#include "d3d8/d3d8_constants.h"
#include "support/test_support.h"

#include <gmock/gmock.h>

namespace test
{
namespace
{
using namespace platform;

constexpr tRestoreWait kQuickWait{5, std::chrono::milliseconds(0)};

// A device that stays lost for the given number of polls, then can be reset.
struct tLostDevice
{
    int lostPolls;
    int polls = 0;

    HRESULT operator()() { return polls++ < lostPolls ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET; }
};

TEST(RestoreWait, EndsAtThePollThatFindsTheDeviceReadyToReset)
{
    LogCapture log;
    tLostDevice device{2};
    EXPECT_TRUE(WaitForDeviceNotReset(std::ref(device), kQuickWait));
    EXPECT_EQ(device.polls, 3);
    EXPECT_EQ(log.Text(), "");
}

TEST(RestoreWait, ARestoreThatNeverComesIsGivenUpAndLogged)
{
    LogCapture log;
    tLostDevice device{1 << 30};
    EXPECT_FALSE(WaitForDeviceNotReset(std::ref(device), kQuickWait));
    EXPECT_EQ(device.polls, kQuickWait.polls);
    EXPECT_THAT(log.Text(),
                ::testing::HasSubstr("The lost render device was not restored after 5 polls of 0 ms"));
}
} // namespace
} // namespace test
