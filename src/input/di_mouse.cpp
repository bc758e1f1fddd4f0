// The mouse: relative motion into the frame's motion, the wheel as two pseudo-keys, eight buttons.
#include "input/di_devices.h"

#include "input/direct_input_system.h"

namespace
{
using namespace platform;

// Adds relative motion to the mouse's motion totals and turns the wheel and buttons into key
// events. Update reads the buffer, takes a snapshot of the current state, ends the previous wheel
// press, handles the events in order and then uses the snapshot to release buttons whose release
// never arrived. The wheel sends no release of its own, so its press lasts until the next update
// that reads successfully.
constexpr uint32_t kButtonDownBit = 0x80;
constexpr int kWheelPressed = 255;
constexpr int kCheckedButtons = 3; // buttons whose lost releases are recovered from the state
constexpr int kMarkedButtons = 7;  // codes 256 ... 262
constexpr int kWheelMotion = 2;

const tDeviceCreateMessages kMouseMessages{
    "Cannot create the mouse object\n", "Cannot set the mouse object data format\n",
    "Cannot set the mouse object cooperative level\n", "Cannot set the mouse object buffer properties\n"};
} // namespace

cDIMouse::~cDIMouse()
{
    ReleaseKeys();
}

int cDIMouse::Create(cDirectInput& directInput, const tDeviceInstance& instance)
{
    if (!Open(directInput, instance, tDataFormat::Mouse2, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND,
              kMouseMessages))
        return 0;
    for (int code = KEY_MOUSE_BUTTON_1; code < KEY_MOUSE_BUTTON_1 + kMarkedButtons; ++code)
    {
        m_system.SetKeyDoubleClick(code, 1);
        m_system.m_keyFlags[code] |= KEY_FLAG_PRESENT;
    }
    return 1;
}

int cDIMouse::Update(float)
{
    if (!m_bAcquired) return 1;
    tDeviceObjectData events[kBufferSize];
    uint32_t count = 0;
    const tRead read = Read(events, count, "mouse:GetDeviceData: error %s\n");
    if (read != tRead::Data) return read == tRead::Skip;
    tMouseState2 state{};
    // Taken after the buffer is read, so the snapshot is no older than the events. If it fails,
    // only the recovery of lost releases is skipped.
    const bool haveState = Succeeded(m_device->GetMouseState(state));

    // This has to come before the new events: a notch in this frame then presses its key afresh
    // instead of being released at once.
    for (int code : {KEY_WHEEL_UP, KEY_WHEEL_DOWN})
        if (m_system.m_keyValues[code]) m_system.PutKey(code, KEY_RELEASED);
    for (uint32_t i = 0; i < count; ++i)
        HandleEvent(events[i]);
    // Runs after the events, so a press among them whose button is already up in the snapshot is
    // released too. Buttons that are down are left alone.
    if (haveState)
        for (int button = 0; button < kCheckedButtons; ++button)
            if (!(state.buttons[button] & kButtonDownBit)) ReleaseButton(KEY_MOUSE_BUTTON_1 + button);
    return 1;
}

void cDIMouse::HandleEvent(const tDeviceObjectData& event)
{
    int(&motion)[8] = m_system.m_deviceMotion[INPUT_DEVICE_MOUSE];
    // Motion is signed but arrives unsigned; the cast turns 0xFFFFFFFF back into -1.
    const auto amount = static_cast<int32_t>(event.data);
    switch (event.offset)
    {
    case DIMOFS_X:
        // Adding lets several events in one frame build up: 3, -1 and 4 move the total by 6.
        motion[0] += amount;
        return;
    case DIMOFS_Y:
        motion[1] += amount;
        return;
    case DIMOFS_Z:
    {
        motion[kWheelMotion] += amount;
        // The sign alone picks the key, so -120 presses KEY_WHEEL_DOWN; the size of the turn is
        // kept only in the motion.
        const int code = amount > 0 ? KEY_WHEEL_UP : KEY_WHEEL_DOWN;
        m_system.PutKey(code, KEY_PRESSED);
        // This value is what the next Update tests to find the wheel key that needs releasing.
        m_system.m_keyValues[code] = kWheelPressed;
        return;
    }
    default:
        if (event.offset >= DIMOFS_BUTTON0 &&
            event.offset < DIMOFS_BUTTON0 + uint32_t{KEY_MOUSE_BUTTON_COUNT})
            m_system.PutKey(KEY_MOUSE_BUTTON_1 + static_cast<int>(event.offset - DIMOFS_BUTTON0),
                            (event.data & kButtonDownBit) ? KEY_PRESSED : KEY_RELEASED);
        return;
    }
}

int cDIMouse::Unacquire()
{
    const int done = cDIDevice::Unacquire();
    // The mouse reports no more releases once unacquired, so a held button would otherwise stay
    // down.
    if (done) ReleaseHeldButtons();
    return done;
}

void cDIMouse::ReleaseKeys()
{
    ReleaseHeldButtons();
    for (int code = KEY_MOUSE_BUTTON_1; code < KEY_MOUSE_BUTTON_1 + kMarkedButtons; ++code)
    {
        m_system.SetKeyDoubleClick(code, 0);
        // Clears only the present bit, over the same codes that Create marked.
        m_system.m_keyFlags[code] &= ~KEY_FLAG_PRESENT;
    }
}

void cDIMouse::ReleaseHeldButtons()
{
    for (int code = KEY_MOUSE_BUTTON_1; code < KEY_MOUSE_BUTTON_1 + kCheckedButtons; ++code)
        ReleaseButton(code);
}

void cDIMouse::ReleaseButton(int deviceCode)
{
    // PutKey swaps the device's code, so the release goes to the code the press set.
    if (m_system.m_keyValues[m_system.ButtonCode(deviceCode)]) m_system.PutKey(deviceCode, KEY_RELEASED);
}
