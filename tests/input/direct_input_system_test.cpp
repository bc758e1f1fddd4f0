/*
 * Feeds synthetic SDL events and virtual pad changes into cDirectInputSystem and checks what each
 * Refresh makes of them. Input travels from the pushed event through Refresh into m_deviceState
 * and m_keyValues, and key changes also land in a queue that Drain empties through GetKey. Tests
 * using the fixture plug their pads first, then call Start, then alternate pushes with Refresh,
 * because nothing pushed shows up in the tables until the next Refresh. The last two tests need no
 * device and check the error texts and the response curve directly.
 */
#include "input/direct_input_system.h"
#include "input/input_errors.h"
#include "input/sdl_events.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A made-up handle that is never a real window. It has to be non-null, since a device refuses a
// null window when its cooperative level is set.
tWindowHandle const kWindow = reinterpret_cast<tWindowHandle>(1);
constexpr int kScanCodeA = 30;
constexpr int kPad = KEY_JOY_BASE;

struct tQueued
{
    int code;
    int event;
};

// Empties the queue as it reads, so a second call returns just the events queued since the first.
// Tests use this to discard presses they don't want to count.
std::vector<tQueued> Drain(cInput& input)
{
    std::vector<tQueued> events;
    int code = 0, event = 0;
    while (input.GetKey(code, event))
        events.push_back({code, event});
    return events;
}

// A DirectInput system started on the pads plugged in beforehand, in key-event mode.
class DirectInputSystemTest : public testing::Test
{
protected:
    void SetUp() override { SDL_InitSubSystem(SDL_INIT_JOYSTICK); }
    // The input system goes first, while the pads it has open still exist, and the pads go before
    // the joystick subsystem they belong to. m_input is null if the test never called Start.
    void TearDown() override
    {
        if (m_input) m_input->Done();
        m_input.reset();
        m_pads.clear();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // Call this before Start. The pads fill the slots in the order they are plugged, so m_pads[0]
    // is the controller in slot 0.
    void Plug(int pads)
    {
        for (int i = 0; i < pads; ++i)
            m_pads.push_back(std::make_unique<test::cVirtualPad>());
    }

    // A failed ASSERT in a helper leaves the helper and not the test that called it, so SetMode is
    // skipped but the test body still runs on.
    void Start()
    {
        m_input = std::make_unique<cDirectInputSystem>();
        ASSERT_EQ(m_input->Init(kWindow, nullptr), 1);
        m_input->SetMode(1);
    }

    std::vector<std::unique_ptr<test::cVirtualPad>> m_pads;
    std::unique_ptr<cDirectInputSystem> m_input;
};

TEST_F(DirectInputSystemTest, KeyboardEventsReachTheKeyTableAndTheQueue)
{
    Start();
    test::PushKey(SDL_SCANCODE_A, true);
    // The second push is flagged as a system repeat. It must add nothing to the queue, which is
    // why two events are expected below and not three.
    test::PushKey(SDL_SCANCODE_A, true, true);
    m_input->Refresh();
    EXPECT_EQ(m_input->m_keyValues[kScanCodeA], 1);
    test::PushKey(SDL_SCANCODE_A, false);
    m_input->Refresh();
    EXPECT_EQ(m_input->m_keyValues[kScanCodeA], 0);
    const auto events = Drain(*m_input);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, kScanCodeA);
    EXPECT_EQ(events[0].event, KEY_PRESSED);
    EXPECT_EQ(events[1].event, KEY_RELEASED);
    EXPECT_TRUE(m_input->m_keyFlags[kScanCodeA] & KEY_FLAG_PRESENT);
}

TEST_F(DirectInputSystemTest, UnacquiringReleasesHeldKeysAndButtons)
{
    Start();
    test::PushKey(SDL_SCANCODE_A, true);
    test::PushMouseButton(SDL_BUTTON_LEFT, true);
    m_input->Refresh();
    // Throws away the two presses, so the count after UnAcquire covers the releases alone.
    Drain(*m_input);
    test::LogCapture log;
    EXPECT_EQ(m_input->UnAcquire(), 1);
    EXPECT_EQ(m_input->m_keyValues[kScanCodeA], 0);
    EXPECT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1], 0);
    EXPECT_EQ(Drain(*m_input).size(), 2u);
    // Unacquiring twice still returns 1 but does nothing more: the expected log holds a single
    // unacquire line.
    EXPECT_EQ(m_input->UnAcquire(), 1);
    EXPECT_EQ(m_input->Acquire(), 1);
    EXPECT_EQ(log.Text(), "[UNKNOWN ] Input unacquire\n[UNKNOWN ] Input acquire\n");
}

TEST_F(DirectInputSystemTest, MouseMovesTheCursorAndTheWheelPressesForOneUpdate)
{
    Start();
    m_input->ClipMouse(0, 0, 640, 480);
    test::PushMouseMotion(3, 0);
    // One wheel notch is worth 120 in the device state, and it also presses a key, because a wheel
    // has no held position of its own.
    test::PushMouseWheel(1);
    test::PushMouseButton(SDL_BUTTON_RIGHT, true);
    m_input->Refresh();
    EXPECT_EQ(m_input->m_deviceState[INPUT_DEVICE_MOUSE][0], 3);
    EXPECT_FLOAT_EQ(m_input->GetAxeVal(KEY_MOUSE_X_PLUS), 3.0f);
    EXPECT_EQ(m_input->m_deviceState[INPUT_DEVICE_MOUSE][2], 120);
    EXPECT_EQ(m_input->m_keyValues[KEY_WHEEL_UP], 255);
    EXPECT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1 + 1], 1);
    // With no new events this Refresh ends the wheel key's single update and returns the relative
    // motion to 0. The right button stays down, so the queue gets one release and not two.
    m_input->Refresh();
    EXPECT_EQ(m_input->m_keyValues[KEY_WHEEL_UP], 0);
    EXPECT_FLOAT_EQ(m_input->GetAxeVal(KEY_MOUSE_X_PLUS), 0.0f);
    const auto events = Drain(*m_input);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, KEY_WHEEL_UP);
    EXPECT_EQ(events[1].code, KEY_MOUSE_BUTTON_1 + 1);
    EXPECT_EQ(events[2].code, KEY_WHEEL_UP);
    EXPECT_EQ(events[2].event, KEY_RELEASED);
}

TEST_F(DirectInputSystemTest, AMouseReleaseLostInAFullBufferIsRecoveredFromTheState)
{
    Start();
    test::PushMouseButton(SDL_BUTTON_LEFT, true);
    m_input->Refresh();
    ASSERT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1], 1);
    // The moves must be queued ahead of the release: a full buffer drops the newest events, so the
    // release is the one lost. The key can then be cleared only by comparing it with the current
    // button state.
    for (int i = 0; i < 64; ++i)
        test::PushMouseMotion(1, 0);
    test::PushMouseButton(SDL_BUTTON_LEFT, false);
    m_input->Refresh();
    EXPECT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1], 0);
}

// With the buttons swapped the left button presses 257: a frame while it is held releases
// nothing, and losing the focus releases 257.
TEST_F(DirectInputSystemTest, SwappedButtonsAreReleasedUnderTheCodeTheyPressed)
{
    Start();
    m_input->SwapButtons(1);
    test::PushMouseButton(SDL_BUTTON_LEFT, true);
    m_input->Refresh();
    ASSERT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1 + 1], 1);
    // Motion gives the held button another Refresh to survive. A check of the left button against
    // 257 without applying the swap would see a mismatch and release the key here.
    test::PushMouseMotion(1, 0);
    m_input->Refresh();
    EXPECT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1 + 1], 1);
    EXPECT_EQ(m_input->UnAcquire(), 1);
    EXPECT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1 + 1], 0);
    const auto events = Drain(*m_input);
    ASSERT_EQ(events.size(), 2u);
    for (const tQueued& queued : events)
        EXPECT_EQ(queued.code, KEY_MOUSE_BUTTON_1 + 1);
    EXPECT_EQ(events[0].event, KEY_PRESSED);
    EXPECT_EQ(events[1].event, KEY_RELEASED);
}

TEST_F(DirectInputSystemTest, AMouseReleaseLostWhileSwappedIsRecoveredUnderItsCode)
{
    Start();
    m_input->SwapButtons(1);
    test::PushMouseButton(SDL_BUTTON_LEFT, true);
    m_input->Refresh();
    for (int i = 0; i < 64; ++i)
        test::PushMouseMotion(1, 0);
    test::PushMouseButton(SDL_BUTTON_LEFT, false);
    m_input->Refresh();
    EXPECT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1 + 1], 0);
    // Code 256 was never pressed while swapped, so recovery must leave it at 0 and clear 257
    // instead.
    EXPECT_EQ(m_input->m_keyValues[KEY_MOUSE_BUTTON_1], 0);
}

TEST_F(DirectInputSystemTest, ControllersTakeTheFirstSlotsAndMarkTheirCodes)
{
    Plug(3);
    Start();
    for (int slot = 0; slot < KEY_JOY_COUNT; ++slot)
    {
        EXPECT_EQ(m_input->IsControllerPresent(slot), slot < 3) << slot;
        EXPECT_EQ(m_input->GetDeviceName(slot) != nullptr, slot < 3) << slot;
        EXPECT_EQ(m_input->m_deviceFlags[INPUT_DEVICE_JOY_1 + slot] & DEVICE_FLAG_PRESENT, slot < 3 ? 1 : 0);
    }
    // Slot numbers outside the range, on either side, give a null name.
    EXPECT_EQ(m_input->GetDeviceName(-1), nullptr);
    EXPECT_EQ(m_input->GetDeviceName(4), nullptr);
    // A virtual pad has 12 buttons, 6 axes and 1 hat. Buttons therefore mark offsets 0 to 11, axes
    // mark two codes each, again 0 to 11 from their own offset, and the hat marks eight direction
    // codes. Offset 12 in the first two groups is the first code that must stay unmarked.
    const struct
    {
        int offset;
        int marks;
    } cases[] = {{0, KEY_FLAG_PRESENT},
                 {11, KEY_FLAG_PRESENT},
                 {12, 0},
                 {KEY_JOY_AXIS_OFFSET, KEY_FLAG_PRESENT | KEY_FLAG_ANALOG},
                 {KEY_JOY_AXIS_OFFSET + 11, KEY_FLAG_PRESENT | KEY_FLAG_ANALOG},
                 {KEY_JOY_AXIS_OFFSET + 12, 0},
                 {KEY_JOY_HAT_OFFSET, KEY_FLAG_PRESENT},
                 {KEY_JOY_HAT_OFFSET + 7, KEY_FLAG_PRESENT}};
    for (const auto& c : cases)
        EXPECT_EQ(m_input->m_keyFlags[kPad + c.offset], c.marks) << c.offset;
}

TEST_F(DirectInputSystemTest, AxesPassTheDeadZoneAndCurveAndPressTheirKeysWithHysteresis)
{
    Plug(1);
    Start();
    // Each axis owns two neighbouring codes, the minus direction first and the plus direction
    // right after it.
    const int minus = kPad + KEY_JOY_AXIS_OFFSET;
    // The steps depend on their order, since a key's state depends on what came before. At -450
    // the minus key is still held from the earlier steps, and at -395 it lets go, so the release
    // point lies between the two. Full left gives -997, the same value the response curve test
    // expects for -999 with a dead zone of 180.
    const struct
    {
        Sint16 sdl;
        int value;
        int minusHeld;
        int plusHeld;
    } steps[] = {{-32768, -997, 1, 0}, {-23520, -600, 1, 0}, {-19792, -450, 1, 0}, {-18336, -395, 0, 0},
                 {-1, 0, 0, 0},        {32767, 1000, 0, 1},  {0, 0, 0, 0}};
    for (const auto& step : steps)
    {
        m_pads[0]->Axis(0, step.sdl);
        m_input->Refresh();
        EXPECT_EQ(m_input->m_deviceState[INPUT_DEVICE_JOY_1][0], step.value) << step.sdl;
        EXPECT_EQ(m_input->m_keyValues[minus] != 0, step.minusHeld != 0) << step.sdl;
        EXPECT_EQ(m_input->m_keyValues[minus + 1] != 0, step.plusHeld != 0) << step.sdl;
    }
    m_pads[0]->Axis(0, -23520);
    m_input->Refresh();
    // The axis value is split by sign and scaled to 1: -600 reads as 0.6 on the minus code and 0
    // on the plus code.
    EXPECT_FLOAT_EQ(m_input->GetAxeVal(minus), 0.6f);
    EXPECT_FLOAT_EQ(m_input->GetAxeVal(minus + 1), 0.0f);
}

TEST_F(DirectInputSystemTest, HatDirectionsAndButtonsBecomeKeys)
{
    Plug(1);
    Start();
    const int hats = kPad + KEY_JOY_HAT_OFFSET;
    m_pads[0]->Hat(0, SDL_HAT_UP);
    m_input->Refresh();
    // Moving straight from up to right, with no centred state between, must release the old
    // direction before pressing the new one.
    m_pads[0]->Hat(0, SDL_HAT_RIGHT);
    m_input->Refresh();
    m_pads[0]->Hat(0, SDL_HAT_CENTERED);
    m_pads[0]->Button(2, true);
    m_input->Refresh();
    EXPECT_EQ(m_input->m_keyValues[kPad + 2], 255);
    const auto events = Drain(*m_input);
    // The button press comes before the last hat release although the hat was moved first, because
    // SDL reports a pad's buttons ahead of its hats. Up is direction code 0 and right is code 2.
    const tQueued expected[] = {{hats, KEY_PRESSED},
                                {hats, KEY_RELEASED},
                                {hats + 2, KEY_PRESSED},
                                {kPad + 2, KEY_PRESSED},
                                {hats + 2, KEY_RELEASED}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].code, expected[i].code) << i;
        EXPECT_EQ(events[i].event, expected[i].event) << i;
    }
}

TEST_F(DirectInputSystemTest, AnUnpluggedPadIsDroppedAndLetsGoOfItsKeys)
{
    Plug(2);
    Start();
    m_pads[0]->Button(0, true);
    m_input->Refresh();
    ASSERT_EQ(m_input->m_keyValues[kPad], 255);
    Drain(*m_input);
    test::LogCapture log;
    m_pads[0]->Unplug();
    m_input->Refresh();
    // Searched for and not compared whole, because the error's description follows its name in the
    // same log line.
    EXPECT_NE(log.Text().find("[UNKNOWN ] Joystick:GetDeviceData: error DIERR_UNPLUGGED"), std::string::npos);
    EXPECT_NE(log.Text().find("[UNKNOWN ] Pad #0 disconnected\n"), std::string::npos);
    EXPECT_EQ(m_input->IsControllerPresent(0), 0);
    // The second pad keeps slot 1; slots don't close up when an earlier one empties.
    EXPECT_EQ(m_input->IsControllerPresent(1), 1);
    EXPECT_EQ(m_input->m_keyValues[kPad], 0);
    EXPECT_EQ(m_input->m_keyFlags[kPad], 0);
    EXPECT_EQ(m_input->m_deviceFlags[INPUT_DEVICE_JOY_1], 0);
    const auto events = Drain(*m_input);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, KEY_RELEASED);
}

TEST_F(DirectInputSystemTest, LostControllerInputIsAcquiredAgain)
{
    Plug(1);
    Start();
    test::LogCapture log;
    test::PushFocusLost();
    m_input->Refresh();
    EXPECT_EQ(log.Text(), "[UNKNOWN ] Input Lost\n");
    // Pressed only after the Refresh that reported the loss. Seeing it in the next Refresh shows
    // that the pad was acquired again without any call from the test.
    m_pads[0]->Button(1, true);
    m_input->Refresh();
    EXPECT_EQ(m_input->IsControllerPresent(0), 1);
    EXPECT_EQ(m_input->m_keyValues[kPad + 1], 255);
}

TEST_F(DirectInputSystemTest, ForceParamsForAnEmptySlotChangeNothing)
{
    Plug(1);
    Start();
    // Only slot 0 is filled, so 5 and 1 both name no controller. The call still returns 1, and the
    // flags of the pad in slot 0 must not change.
    EXPECT_EQ(m_input->SetForceParams(5, tForceParams{}), 1);
    EXPECT_EQ(m_input->SetForceParams(1, tForceParams{}), 1);
    EXPECT_EQ(m_input->m_deviceFlags[INPUT_DEVICE_JOY_1] &
                  (DEVICE_FLAG_GAMEPAD_FORCE | DEVICE_FLAG_DRIVING_FORCE),
              0);
}

TEST(InputErrors, ResultCodesHaveTheirTexts)
{
    const struct
    {
        platform::tResult result;
        const char* start;
    } cases[] = {{0, "DI_OK The operation"},
                 {platform::DIERR_INPUTLOST, "DIERR_INPUTLOST Access"},
                 {platform::DIERR_UNPLUGGED, "DIERR_UNPLUGGED The operation"},
                 {0x12345, "Unknown DI Error "}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(GetDIErrorString(c.result)).rfind(c.start, 0), 0u) << c.start;
}

TEST(ResponseCurve, DeadZoneThenTheCurve)
{
    cResponseCurve curve;
    curve.Fill();
    // Each row is value, dead zone, expected result. 179 falls inside a dead zone of 180 and gives
    // 0, while 500 with no dead zone gives 435, so the curve lies below a straight line there yet
    // still reaches 1000. A dead zone of 1000 swallows even full deflection.
    const int cases[][3] = {{0, 180, 0},       {179, 180, 0}, {-180, 180, 0},    {-999, 180, -997},
                            {1000, 180, 1000}, {500, 0, 435}, {-1000, 0, -1000}, {1000, 1000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(curve.Respond(c[0], c[1]), c[2]) << c[0] << " dead zone " << c[1];
}
} // namespace
