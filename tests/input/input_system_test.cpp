/*
 * Drives the input system through a null implementation, so that keys, mouse motion and joystick
 * states come from the tests instead of devices. Key tests feed PutKey or PressKey and read the
 * queue back, while axis and mouse tests write the state arrays and call Update or GetAxeVal. Time
 * is real: RunFor sleeps, refreshes and drains, which is why the timing checks leave room for a
 * slow machine. The fixture's setup initialises the system and switches on mode 1, without which
 * nothing is queued.
 */
#include "input/input_probe.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
using test::cInputProbe;

constexpr int kKeyA = 30;

class InputSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_input.Init(nullptr, nullptr), 1);
        // Mode 1 has to be set explicitly, because events are queued only outside mode 0.
        m_input.SetMode(1);
        m_input.Refresh();
    }

    cInputProbe m_input;
};

TEST_F(InputSystemTest, PressAndReleaseAreQueuedWithTheShiftState)
{
    m_input.PutKey(KEY_SHIFT_LEFT, KEY_PRESSED);
    m_input.PutKey(kKeyA, KEY_PRESSED);
    m_input.PutKey(KEY_SHIFT_LEFT, KEY_RELEASED);
    m_input.PutKey(kKeyA, KEY_RELEASED);
    EXPECT_EQ(m_input.KeyHit(), 4);
    EXPECT_EQ(m_input.m_keyValues[kKeyA], 0);

    // The columns are code, event and the shift state expected before that event is read. All four
    // events are queued by then and shift is already up, so the 1 in the first two rows must come
    // from the state stored with the next unread event, not from the live key.
    const int expected[][3] = {{KEY_SHIFT_LEFT, KEY_PRESSED, 1},
                               {kKeyA, KEY_PRESSED, 1},
                               {KEY_SHIFT_LEFT, KEY_RELEASED, 0},
                               {kKeyA, KEY_RELEASED, 0}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(m_input.GetShifted(), e[2]);
        int code = 0, event = 0;
        ASSERT_EQ(m_input.GetKey(code, event), 1);
        EXPECT_EQ(code, e[0]);
        EXPECT_EQ(event, e[1]);
    }
    int code = 0, event = 0;
    EXPECT_EQ(m_input.GetKey(code, event), 0);
    EXPECT_EQ(m_input.GetShifted(), 0);
}

TEST_F(InputSystemTest, ModeZeroQueuesNothingButKeepsTheKeyStates)
{
    m_input.PutKey(kKeyA, KEY_PRESSED);
    // Leaving mode 1 empties the queue and also clears the key that was still down.
    m_input.SetMode(0);
    EXPECT_EQ(m_input.KeyHit(), 0);
    EXPECT_EQ(m_input.m_keyValues[kKeyA], 0);
    m_input.PutKey(kKeyA, KEY_PRESSED);
    m_input.PressKey(KEY_JOY_BASE, 128);
    // The flag decides how a value is read: the plain key gives 1.0 for being down, whereas this
    // one is scaled, 128 / 255 or about 0.5.
    m_input.m_keyFlags[KEY_JOY_BASE] = KEY_FLAG_ANALOG;
    EXPECT_EQ(m_input.KeyHit(), 0);
    EXPECT_FLOAT_EQ(m_input.GetAxeVal(kKeyA), 1.0f);
    EXPECT_NEAR(m_input.GetAxeVal(KEY_JOY_BASE), 128 / 255.0f, 1e-6);
}

TEST_F(InputSystemTest, AnalogPressesQueueAPressOnTheWayUpAndAReleaseBackToZero)
{
    m_input.PressKey(KEY_JOY_BASE, 100);
    // The value rises from 100 to 200 while the key already counts as down, so it is stored but
    // queues no second press.
    m_input.PressKey(KEY_JOY_BASE, 200);
    EXPECT_EQ(m_input.m_keyValues[KEY_JOY_BASE], 200);
    m_input.PressKey(KEY_JOY_BASE, 0);
    const auto events = m_input.Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, KEY_PRESSED);
    EXPECT_EQ(events[1].event, KEY_RELEASED);
}

TEST_F(InputSystemTest, AHeldKeyRepeatsAfterTheWaitAndThenAtTheRepeatRate)
{
    // Taken before the press, so the first interval cannot come out shorter than the wait.
    const float pressed = m_input.GetTime();
    m_input.PutKey(kKeyA, KEY_PRESSED);
    m_input.Drain();
    // After the first wait of 0.25 s about 0.15 s remain, room for several repeats 0.03 s apart;
    // three in total are enough to pass.
    const auto events = m_input.RunFor(0.4);
    ASSERT_GE(events.size(), 3u);
    float previous = pressed;
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].code, kKeyA);
        EXPECT_EQ(events[i].event, KEY_REPEAT);
        // Only lower limits are checked, since a late refresh can delay a repeat but must not
        // bring it forward.
        EXPECT_GE(events[i].time - previous, i == 0 ? 0.25f : 0.03f) << i;
        previous = events[i].time;
    }

    m_input.PutKey(kKeyA, KEY_RELEASED);
    m_input.Drain();
    // The 0.3 s are longer than the first wait of 0.25 s, so a repeat that outlived the release
    // would show up here.
    EXPECT_TRUE(m_input.RunFor(0.3).empty());
}

TEST_F(InputSystemTest, KeysWithRepeatSwitchedOffDoNotRepeat)
{
    m_input.SetKeyRepeat(kKeyA, 0);
    m_input.PutKey(kKeyA, KEY_PRESSED);
    m_input.Drain();
    EXPECT_TRUE(m_input.RunFor(0.3).empty());
}

TEST_F(InputSystemTest, ASecondPressSoonAfterBecomesADoubleClickWhereEnabled)
{
    const struct
    {
        bool enabled;
        double gap;
        int secondPress;
    } cases[] = {{true, 0.05, KEY_DOUBLE_CLICK}, {false, 0.05, KEY_PRESSED}, {true, 0.3, KEY_PRESSED}};
    for (const auto& c : cases)
    {
        m_input.SetKeyDoubleClick(KEY_MOUSE_BUTTON_1, c.enabled);
        // With repeat on, holding the button for 0.3 s would add repeat events to the ones under
        // test.
        m_input.SetKeyRepeat(KEY_MOUSE_BUTTON_1, 0);
        m_input.PutKey(KEY_MOUSE_BUTTON_1, KEY_PRESSED);
        // The gap is spent twice, once with the button down and once with it up, so the presses
        // lie about 0.1 s or 0.6 s apart. RunFor also drains the first press and release, which
        // leaves just the second pair for the check below.
        m_input.RunFor(c.gap);
        m_input.PutKey(KEY_MOUSE_BUTTON_1, KEY_RELEASED);
        m_input.RunFor(c.gap);
        m_input.PutKey(KEY_MOUSE_BUTTON_1, KEY_PRESSED);
        m_input.PutKey(KEY_MOUSE_BUTTON_1, KEY_RELEASED);
        const auto events = m_input.Drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].event, c.secondPress) << "enabled " << c.enabled << " gap " << c.gap;
        // Keeps the last press of this row from pairing with the first press of the next.
        m_input.RunFor(0.3);
    }
}

TEST_F(InputSystemTest, SwappedButtonsExchangeTheFirstTwoMouseButtons)
{
    m_input.SwapButtons(1);
    m_input.PutKey(KEY_MOUSE_BUTTON_1, KEY_PRESSED);
    // The swap is applied before the state is stored, so the key value and the queued code both
    // name the second button.
    EXPECT_EQ(m_input.m_keyValues[KEY_MOUSE_BUTTON_1 + 1], 1);
    EXPECT_EQ(m_input.m_keyValues[KEY_MOUSE_BUTTON_1], 0);
    const auto events = m_input.Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, KEY_MOUSE_BUTTON_1 + 1);
}

TEST_F(InputSystemTest, AFullQueueKeepsSixtyThreeEventsAndStopsTheRepeat)
{
    // Events 0 to 62 fit. Number 62 is even and thus a press, and its release, number 63, is the
    // first event dropped.
    for (int i = 0; i < 70; ++i)
        m_input.PutKey(kKeyA, i % 2 ? KEY_RELEASED : KEY_PRESSED);
    EXPECT_EQ(m_input.KeyHit(), 63);
    // The last queued event was a press, but the dropped ones ended the repeat.
    m_input.Drain();
    EXPECT_TRUE(m_input.RunFor(0.3).empty());
}

TEST(InputSystem, BeforeInitTheQueueHoldsFifteenAndReportsTheLoss)
{
    test::LogCapture log;
    cInputProbe input;
    input.SetMode(1);
    // PutKey queues a press even if the key is already down, so 17 calls make 17 events: 15 fit
    // and two are lost, with one message for each.
    for (int i = 0; i < 17; ++i)
        input.PutKey(kKeyA, KEY_PRESSED);
    EXPECT_EQ(input.KeyHit(), 15);
    EXPECT_EQ(log.Text(), "[UNKNOWN ] Queue full. Values will be lost\n"
                          "[UNKNOWN ] Queue full. Values will be lost\n");
}

TEST_F(InputSystemTest, KeysHaveNamesAndCharacters)
{
    // The joystick names fit blocks of 56 codes from 270 on: 359 is 270 + 56 + 33, in the second
    // joystick, and 493 is 270 + 3 * 56 + 55, the last valid code. One further, 494, is already
    // invalid, like a negative code.
    const struct
    {
        int code;
        const char* name;
    } names[] = {{0, "<>"},           {1, "escape"},      {41, "grave"},        {56, "l-alt"},
                 {184, "r-alt"},      {201, "PgUp"},      {237, "mediaselect"}, {256, "Mouse 1"},
                 {268, "Wheel Up"},   {269, "Wheel Dn"},  {270, "Joy1-B1"},     {302, "Joy1-AxeX-"},
                 {359, "Joy2-AxeX+"}, {493, "Joy4-Hat8"}, {494, "Invalid key"}, {-1, "Invalid key"}};
    for (const auto& n : names)
        EXPECT_EQ(std::string(m_input.GetKeyName(n.code)), n.name) << n.code;

    // The columns are code, shifted and the expected character. A 0 stands for no character, which
    // also covers mouse and joystick codes and a code of -1.
    const int characters[][3] = {{30, 1, 'A'},  {30, 0, 'a'}, {57, 0, ' '}, {3, 1, '@'},   {40, 1, '"'},
                                 {43, 0, '\\'}, {71, 0, '7'}, {71, 1, 0},   {181, 1, '/'}, {28, 0, 0},
                                 {256, 0, 0},   {300, 0, 0},  {-1, 0, 0}};
    for (const auto& c : characters)
        EXPECT_EQ(m_input.Scan2ASCII(c[0], c[1]), c[2]) << c[0] << " shifted " << c[1];
}

// Without a name table (before Init, or after SetCustomKeyNames (null)) every code is unknown.
TEST(InputSystem, WithoutANameTableEveryCodeIsUnknown)
{
    cInputProbe before;
    cInputProbe cleared;
    ASSERT_EQ(cleared.Init(nullptr, nullptr), 1);
    cleared.SetCustomKeyNames(nullptr);
    for (cInputProbe* input : {&before, &cleared})
    {
        // These codes do have names when the table is present, and both probes must cope without
        // one.
        for (int code : {0, 30, 256, 302})
        {
            EXPECT_STREQ(input->GetKeyName(code), "Invalid key") << code;
            EXPECT_EQ(input->Scan2ASCII(code, 0), 0) << code;
            EXPECT_EQ(input->Scan2ASCII(code, 1), 0) << code;
        }
    }
}

TEST_F(InputSystemTest, MouseMotionFollowsTheSpeedCurveAndCarriesTheFraction)
{
    m_input.ClipMouse(0, 0, 1024, 768);
    // A motion of 3 grows to about 3.348 under the default speed and acceleration. The whole 3
    // moves the position from 100 to 103 and the remaining 0.348 is kept for the next update.
    m_input.m_deviceState[INPUT_DEVICE_MOUSE][0] = 100;
    m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][0] = 3;
    m_input.Update();
    EXPECT_EQ(m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][0], 3);
    EXPECT_EQ(m_input.m_deviceState[INPUT_DEVICE_MOUSE][0], 103);
    EXPECT_NEAR(m_input.m_carryX, 0.348f, 0.001f);

    // The way back gives -3.348, and with the carried 0.348 added it is exactly -3, which leaves
    // no remainder.
    m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][0] = -3;
    m_input.Update();
    EXPECT_EQ(m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][0], -3);
    EXPECT_NEAR(m_input.m_carryX, 0.0f, 0.001f);
}

TEST_F(InputSystemTest, TheCursorStaysInsideTheClipAndSwappingYOnlyTurnsTheReportedMotion)
{
    m_input.ClipMouse(10, 20, 110, 220);
    m_input.m_mouseAcceleration = 1.0f;
    // The columns are motion in x and y, then the expected position. The right and bottom limits
    // are exclusive, so 110 and 220 stop the cursor at 109 and 219. With an acceleration of 1 the
    // last row moves by exactly nine, from 109 to 100 and from 219 to 210.
    const int moves[][4] = {{-500, -500, 10, 20}, {5000, 5000, 109, 219}, {-9, -9, 100, 210}};
    for (const auto& m : moves)
    {
        m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][0] = m[0];
        m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][1] = m[1];
        m_input.Update();
        EXPECT_EQ(m_input.m_deviceState[INPUT_DEVICE_MOUSE][0], m[2]);
        EXPECT_EQ(m_input.m_deviceState[INPUT_DEVICE_MOUSE][1], m[3]);
    }
    // The position still goes down by 5, from 210 to 215; only the motion that callers read
    // changes its sign.
    m_input.SwapYAxe(1);
    m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][1] = 5;
    m_input.Update();
    EXPECT_EQ(m_input.m_deviceState[INPUT_DEVICE_MOUSE][1], 215);
    EXPECT_EQ(m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][1], -5);
}

TEST_F(InputSystemTest, AxisValuesByKindOfCode)
{
    const int joy2 = KEY_JOY_BASE + KEY_JOY_CODES;
    m_input.m_deviceState[INPUT_DEVICE_JOY_1 + 1][0] = -600; // X
    m_input.m_deviceState[INPUT_DEVICE_JOY_1 + 1][1] = 250;  // Y
    m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][0] = 4;
    m_input.m_deviceMotion[INPUT_DEVICE_MOUSE][2] = -120;
    m_input.m_keyValues[KEY_WHEEL_UP] = 255;
    // An axis has two codes, minus before plus, and the one on the wrong side reads 0: an X of
    // -600 gives 0.6 on the first and 0 on the second. Hats at rest read -1, not 0. Mouse codes
    // return the raw motion, and wheel up takes its 1 from the key value although the wheel motion
    // points down.
    const struct
    {
        int code;
        float value;
    } cases[] = {
        {joy2 + KEY_JOY_AXIS_OFFSET, 0.6f},
        {joy2 + KEY_JOY_AXIS_OFFSET + 1, 0.0f},
        {joy2 + KEY_JOY_AXIS_OFFSET + 2, 0.0f},
        {joy2 + KEY_JOY_AXIS_OFFSET + 3, 0.25f},
        {joy2 + KEY_JOY_HAT_OFFSET, -1.0f},
        {KEY_CODE_COUNT - 1, -1.0f},
        {KEY_MOUSE_X_PLUS, 4.0f},
        {KEY_MOUSE_X_MINUS, 0.0f},
        {KEY_MOUSE_Y_PLUS, 0.0f},
        {KEY_WHEEL_UP, 1.0f},
        {KEY_WHEEL_DOWN, 120.0f},
        {kKeyA, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(m_input.GetAxeVal(c.code), c.value) << c.code;
}

TEST_F(InputSystemTest, TimeStepsCountAtMostATenthTowardTheStartUpGrace)
{
    // Just short of the limit, so that a single capped step crosses it: 1.95 + 0.1 is 2.05. Until
    // then a joystick counts as available even though there is none.
    m_input.m_accumulatedTime = 1.95f;
    EXPECT_EQ(m_input.IsAvailable(INPUT_DEVICE_JOY_1), 1);
    // One refresh after a long stall (a loaded machine may stall longer still) counts a tenth.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    m_input.Refresh();
    EXPECT_FLOAT_EQ(m_input.m_accumulatedTime, 1.95f + 0.1f);
    EXPECT_EQ(m_input.IsAvailable(INPUT_DEVICE_JOY_1), 0);
    const int frames = m_input.GetFrames();
    m_input.Refresh();
    EXPECT_EQ(m_input.GetFrames(), frames + 1);
}

TEST(NullInputSystem, AcceptsEverythingAndReadsNoDevice)
{
    cInputProbe input;
    // A leftover value that Init has to clear.
    input.m_keyValues[kKeyA] = 7;
    ASSERT_EQ(input.Init(nullptr, nullptr), 1);
    EXPECT_EQ(input.m_keyValues[kKeyA], 0);
    EXPECT_EQ(input.Acquire(), 1);
    EXPECT_EQ(input.UnAcquire(), 1);
    EXPECT_EQ(input.LoadFFScript("any"), 1);
    EXPECT_EQ(input.FFPlay(1, "any"), 1);
    EXPECT_EQ(input.FFStop(1), 1);
    // Unlike the other force calls, this one answers 0.
    EXPECT_EQ(input.SetForceParams(1, tForceParams{}), 0);
    EXPECT_EQ(input.GetDeviceName(0), nullptr);
    input.Refresh();
    for (int code = 0; code < KEY_CODE_COUNT; ++code)
    {
        // The position of a code within its joystick's block. Below KEY_JOY_BASE the result means
        // nothing, so the next line tests the code itself first.
        const int offset = (code - KEY_JOY_BASE) % KEY_JOY_CODES;
        const float expected = code >= KEY_JOY_BASE && offset >= KEY_JOY_HAT_OFFSET ? -1.0f : 0.0f;
        ASSERT_FLOAT_EQ(input.GetAxeVal(code), expected) << code;
    }
    input.SetMode(1);
    // Queue and character table work without a device, so keys put in by hand still come out.
    input.PutKey(kKeyA, KEY_PRESSED);
    int code = 0, event = 0;
    ASSERT_EQ(input.GetKey(code, event), 1);
    EXPECT_EQ(input.Scan2ASCII(code, 0), 'a');
    input.Done();
}
} // namespace
