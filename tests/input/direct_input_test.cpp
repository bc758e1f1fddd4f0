/*
 * Checks the platform layer that offers DirectInput-style devices on top of SDL events, one device
 * at a time. Open takes a device through format, cooperative level, buffer size and Acquire; the
 * tests then push events or change a virtual pad and collect the buffered records with Read.
 * Results are compared as raw offsets and data values, so these tests fix the record format that
 * callers decode. Setup errors, overflow, focus loss and unplugging are checked through the result
 * codes.
 */
#include "input/direct_input.h"
#include "input/sdl_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace platform;

// Only its being non-null matters here; a null window is refused with DIERR_INVALIDPARAM.
tWindowHandle const kDeviceWindow = reinterpret_cast<tWindowHandle>(1);

struct tRead
{
    tResult result;
    std::vector<tDeviceObjectData> data;
};

// count goes in as the room available and comes back as the number of records filled, so the
// vector is cut to what was really read. A small wanted value leaves the rest in the device's
// buffer for the next call.
tRead Read(cInputDevice& device, uint32_t wanted = 64)
{
    std::vector<tDeviceObjectData> data(wanted);
    uint32_t count = wanted;
    const tResult result = device.GetDeviceData(data.data(), count);
    data.resize(count);
    return {result, data};
}

class DirectInputTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(cDirectInput::Create(DIRECTINPUT_VERSION, m_input), DI_OK); }

    // Format and buffer size have to be set before Acquire: without a format Acquire fails, and an
    // acquired device refuses a new buffer size. The checks are EXPECT because gtest's ASSERT
    // macros can't be used in a function that returns a value.
    std::unique_ptr<cInputDevice> Open(const tDeviceInstance& instance, tDataFormat format, uint32_t level,
                                       uint32_t buffer = 64)
    {
        std::unique_ptr<cInputDevice> device;
        EXPECT_EQ(m_input->CreateDevice(instance, device), DI_OK);
        EXPECT_EQ(device->SetDataFormat(format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(kDeviceWindow, level), DI_OK);
        EXPECT_EQ(device->SetBufferSize(buffer), DI_OK);
        EXPECT_EQ(device->Acquire(), DI_OK);
        return device;
    }

    tDeviceInstance FirstController()
    {
        tDeviceInstance found{};
        m_input->EnumControllers(
            [&found](const tDeviceInstance& instance)
            {
                found = instance;
                // Returning false ends the enumeration after the first controller. With none
                // attached, the zeroed instance is returned.
                return false;
            });
        return found;
    }

    std::unique_ptr<cDirectInput> m_input;
};

TEST(ScanCodes, SdlScancodesBecomeTheKeyboardsScanCodes)
{
    // Extended keys carry their base code plus 128: keypad Enter is 28 + 128 = 156. Keys without a
    // scan code give 0, and so do numbers just outside SDL's range, -1 and SDL_NUM_SCANCODES,
    // which must not index past a table.
    const struct
    {
        int sdl;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_MAIL, 236},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_KP_00, 0},
        {-1, 0},
        {SDL_NUM_SCANCODES, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanCodeFromSdl(c.sdl), c.code) << "SDL scancode " << c.sdl;
}

TEST_F(DirectInputTest, OnlyTheEightHundredVersionIsCreated)
{
    std::unique_ptr<cDirectInput> other;
    EXPECT_EQ(cDirectInput::Create(0x0700, other), DIERR_OLDDIRECTINPUTVERSION);
    // A refused version must leave the caller's pointer empty as well as return an error.
    EXPECT_EQ(other, nullptr);
}

TEST_F(DirectInputTest, DevicesRefuseAFormatOrLevelThatDoesNotFit)
{
    std::unique_ptr<cInputDevice> keyboard;
    ASSERT_EQ(m_input->CreateDevice(kSystemKeyboard, keyboard), DI_OK);
    // No data format has been set yet, and that alone makes Acquire fail.
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetDataFormat(tDataFormat::Mouse2), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(
        keyboard->SetCooperativeLevel(kDeviceWindow, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
        DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetDataFormat(tDataFormat::Keyboard), DI_OK);
    // Both attempts to set a cooperative level failed above, yet Acquire succeeds, so the data
    // format is the only step it insists on.
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->SetBufferSize(8), DIERR_ACQUIRED);
}

TEST_F(DirectInputTest, KeyboardBuffersPressesAndReleasesButNotTheSystemRepeat)
{
    auto keyboard = Open(kSystemKeyboard, tDataFormat::Keyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    test::PushKey(SDL_SCANCODE_A, true);
    // Flagged as a repeat, so four pushes leave three records.
    test::PushKey(SDL_SCANCODE_A, true, true);
    test::PushKey(SDL_SCANCODE_KP_ENTER, true);
    test::PushKey(SDL_SCANCODE_A, false);
    const tRead read = Read(*keyboard);
    EXPECT_EQ(read.result, DI_OK);
    ASSERT_EQ(read.data.size(), 3u);
    EXPECT_EQ(read.data[0].offset, 30u);
    // The high bit, 0x80, means pressed and 0 means released, for keys as for mouse and pad
    // buttons.
    EXPECT_EQ(read.data[0].data, 0x80u);
    EXPECT_EQ(read.data[1].offset, 156u);
    EXPECT_EQ(read.data[2].offset, 30u);
    EXPECT_EQ(read.data[2].data, 0u);
    EXPECT_LT(read.data[0].sequence, read.data[1].sequence);

    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    // Pushed while the device is not acquired, so it must neither be readable now nor appear after
    // the next Acquire.
    test::PushKey(SDL_SCANCODE_B, true);
    EXPECT_EQ(Read(*keyboard).result, DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_TRUE(Read(*keyboard).data.empty());
}

TEST_F(DirectInputTest, AFullBufferDropsNewEventsAndReportsTheOverflowOnce)
{
    // Room for four records and five keys pressed: the fifth press is the one dropped, and the
    // four already buffered stay.
    auto keyboard = Open(kSystemKeyboard, tDataFormat::Keyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 4);
    for (SDL_Scancode key : {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5})
        test::PushKey(key, true);
    tRead read = Read(*keyboard, 2);
    // The overflow is reported by the first read, which still delivers its two records. The second
    // read returns DI_OK with the remaining two, ending in code 5 for the 4 key; the dropped 5 key
    // would have been code 6.
    EXPECT_EQ(read.result, DI_BUFFEROVERFLOW);
    ASSERT_EQ(read.data.size(), 2u);
    EXPECT_EQ(read.data[0].offset, 2u);
    read = Read(*keyboard);
    EXPECT_EQ(read.result, DI_OK);
    ASSERT_EQ(read.data.size(), 2u);
    EXPECT_EQ(read.data[1].offset, 5u);
}

TEST_F(DirectInputTest, MouseReportsRelativeMotionWheelAndButtons)
{
    auto mouse = Open(kSystemMouse, tDataFormat::Mouse2, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    test::PushMouseMotion(3, -2);
    test::PushMouseWheel(1);
    test::PushMouseButton(SDL_BUTTON_RIGHT, true);
    test::PushMouseButton(SDL_BUTTON_X1, true);
    const tRead read = Read(*mouse);
    ASSERT_EQ(read.data.size(), 5u);
    const uint32_t expected[][2] = {{DIMOFS_X, 3u},
                                    {DIMOFS_Y, static_cast<uint32_t>(-2)},
                                    {DIMOFS_Z, 120u},
                                    {DIMOFS_BUTTON0 + 1, 0x80u},
                                    {DIMOFS_BUTTON0 + 3, 0x80u}};
    for (size_t i = 0; i < read.data.size(); ++i)
    {
        EXPECT_EQ(read.data[i].offset, expected[i][0]) << i;
        EXPECT_EQ(read.data[i].data, expected[i][1]) << i;
    }

    tMouseState2 state;
    ASSERT_EQ(mouse->GetMouseState(state), DI_OK);
    // Reading the buffered records did not use up the state: the whole movement is still there for
    // the first GetMouseState.
    EXPECT_EQ(state.x, 3);
    EXPECT_EQ(state.y, -2);
    EXPECT_EQ(state.z, 120);
    EXPECT_EQ(state.buttons[1], 0x80);
    EXPECT_EQ(state.buttons[0], 0);
    // A second call with no new events shows the difference between the two kinds of data:
    // movement restarts from 0 after each read, while a held button stays 0x80.
    ASSERT_EQ(mouse->GetMouseState(state), DI_OK);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.buttons[1], 0x80);
}

TEST_F(DirectInputTest, ControllerDescribesItselfAndReportsAxesHatsAndButtons)
{
    test::cVirtualPad pad;
    ASSERT_TRUE(pad.Attached());
    const tDeviceInstance instance = FirstController();
    EXPECT_EQ(instance.kind, tDeviceKind::Controller);
    // The low byte of devType holds the main device type; the bits above it are masked off.
    EXPECT_EQ(instance.devType & 0xFF, DI8DEVTYPE_GAMEPAD);
    EXPECT_STRNE(instance.productName, "");
    auto device = Open(instance, tDataFormat::Joystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);

    tDeviceCaps caps;
    ASSERT_EQ(device->GetCapabilities(caps), DI_OK);
    EXPECT_EQ(caps.axes, 6u);
    EXPECT_EQ(caps.buttons, 12u);
    EXPECT_EQ(caps.povs, 1u);
    EXPECT_EQ(caps.flags & DIDC_FORCEFEEDBACK, 0u);
    int axes = 0, buttons = 0, hats = 0;
    device->EnumObjects(
        [&](const tDeviceObject& object)
        {
            // Relies on the order of tObjectKind, where the axis kinds come first and Slider is
            // the last of them. A kind inserted before Slider would be counted as an axis.
            axes += object.kind <= tObjectKind::Slider;
            buttons += object.kind == tObjectKind::Button;
            hats += object.kind == tObjectKind::Pov;
        });
    EXPECT_EQ(axes, 6);
    EXPECT_EQ(buttons, 12);
    EXPECT_EQ(hats, 1);

    pad.Axis(0, 32767);
    pad.Axis(1, -32768);
    pad.Hat(0, SDL_HAT_RIGHT);
    pad.Button(3, true);
    tRead read = Read(*device);
    ASSERT_EQ(read.data.size(), 4u);
    // SDL reports a pad's axes, then its buttons, then its hats.
    const uint32_t expected[][2] = {
        {DIJOFS_X, 65535u}, {DIJOFS_X + 4, 0u}, {DIJOFS_BUTTON0 + 3, 0x80u}, {DIJOFS_POV0, 9000u}};
    for (size_t i = 0; i < read.data.size(); ++i)
    {
        EXPECT_EQ(read.data[i].offset, expected[i][0]) << i;
        EXPECT_EQ(read.data[i].data, expected[i][1]) << i;
    }
    pad.Hat(0, SDL_HAT_CENTERED);
    read = Read(*device);
    ASSERT_EQ(read.data.size(), 1u);
    // A centred hat has no angle, so it is reported as all bits set and not as 0, which would mean
    // up.
    EXPECT_EQ(read.data[0].data, 0xFFFFFFFFu);
}

TEST_F(DirectInputTest, ForegroundControllerLosesItsInputWithTheFocusUntilAcquiredAgain)
{
    test::cVirtualPad pad;
    auto device = Open(FirstController(), tDataFormat::Joystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    auto keyboard = Open(kSystemKeyboard, tDataFormat::Keyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    test::PushFocusLost();
    // Pressed while the input is lost, so this press must not turn up after the device is acquired
    // again; only the later release does.
    pad.Button(0, true);
    EXPECT_EQ(Read(*device).result, DIERR_INPUTLOST);
    // The keyboard was opened for background use, so the same focus loss leaves it readable.
    EXPECT_EQ(Read(*keyboard).result, DI_OK);
    EXPECT_EQ(device->Acquire(), DI_OK);
    pad.Button(0, false);
    const tRead read = Read(*device);
    EXPECT_EQ(read.result, DI_OK);
    ASSERT_EQ(read.data.size(), 1u);
    EXPECT_EQ(read.data[0].data, 0u);
}

TEST_F(DirectInputTest, UnpluggedControllerFailsToReadAndToAcquire)
{
    test::cVirtualPad pad;
    auto device = Open(FirstController(), tDataFormat::Joystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    pad.Unplug();
    EXPECT_EQ(Read(*device).result, DIERR_UNPLUGGED);
    // Letting go of a missing device still succeeds, but taking it again fails with the same code
    // as reading it.
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
}

TEST_F(DirectInputTest, ControllerWithoutForceFeedbackRefusesEffectsQuietly)
{
    test::cVirtualPad pad;
    auto device = Open(FirstController(), tDataFormat::Joystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    int kinds = 0;
    // The virtual pad has no force feedback, so the visitor is never called and each request below
    // returns DIERR_UNSUPPORTED, leaving the effect pointer null.
    device->EnumEffects([&kinds](tEffectKind) { ++kinds; });
    EXPECT_EQ(kinds, 0);
    EXPECT_EQ(device->SetAutoCenter(false), DIERR_UNSUPPORTED);
    std::unique_ptr<cForceEffect> effect;
    EXPECT_EQ(device->CreateEffect(tEffectKind::Spring, tEffectParams{}, effect), DIERR_UNSUPPORTED);
    EXPECT_EQ(effect, nullptr);
}
} // namespace
