// The keyboard: scan codes 0 ... 255, pressed while bit 7 of the data is set.
#include "input/di_devices.h"

#include "input/direct_input_system.h"

namespace
{
// Passes buffered key events to the input system, using the device's own offsets as key codes.
// Create opens the keyboard shared and readable in the background, then turns on repeat and marks
// every code present; ReleaseKeys undoes both on destruction. Update leaves the buffer alone until
// the device is acquired.
constexpr uint32_t kKeyDownBit = 0x80;

const tDeviceCreateMessages kKeyboardMessages{"Cannot create the keyboard object\n",
                                              "Cannot set the Keyboard object data format\n",
                                              "Cannot set the Keyboard object cooperative level\n",
                                              "Cannot set the Keyboard object buffer properties\n"};
} // namespace

cDIKeyboard::~cDIKeyboard()
{
    ReleaseKeys();
}

int cDIKeyboard::Create(platform::cDirectInput& directInput, const platform::tDeviceInstance& instance)
{
    if (!Open(directInput, instance, platform::tDataFormat::Keyboard,
              platform::DISCL_NONEXCLUSIVE | platform::DISCL_BACKGROUND, kKeyboardMessages))
        return 0;
    for (int code = 0; code < KEY_KEYBOARD_COUNT; ++code)
    {
        m_system.SetKeyRepeat(code, 1);
        // The bit is added to the flags, so others already set for the code survive.
        m_system.m_keyFlags[code] |= KEY_FLAG_PRESENT;
    }
    return 1;
}

int cDIKeyboard::Update(float)
{
    if (!m_bAcquired) return 1;
    platform::tDeviceObjectData events[kBufferSize];
    uint32_t count = 0;
    const tRead read = Read(events, count, "Keyboard:GetDeviceData: error %s\n");
    if (read != tRead::Data) return read == tRead::Skip;
    // Offsets beyond the keyboard's codes are passed over, so a stray event cannot press a mouse
    // or controller key.
    for (uint32_t i = 0; i < count; ++i)
        if (events[i].offset < KEY_KEYBOARD_COUNT)
            m_system.PutKey(static_cast<int>(events[i].offset),
                            (events[i].data & kKeyDownBit) ? KEY_PRESSED : KEY_RELEASED);
    return 1;
}

int cDIKeyboard::Unacquire()
{
    const int done = cDIDevice::Unacquire();
    // Only a successful unacquire needs this: while the device stays acquired, its own release
    // events still arrive.
    if (done) ReleaseHeld();
    return done;
}

void cDIKeyboard::ReleaseKeys()
{
    for (int code = 0; code < KEY_KEYBOARD_COUNT; ++code)
        m_system.SetKeyRepeat(code, 0);
    ReleaseHeld();
    for (int code = 0; code < KEY_KEYBOARD_COUNT; ++code)
        m_system.m_keyFlags[code] &= ~KEY_FLAG_PRESENT;
}

void cDIKeyboard::ReleaseHeld()
{
    // A code with value 0 is not held and gets no release, so idle keys produce no events.
    for (int code = 0; code < KEY_KEYBOARD_COUNT; ++code)
        if (m_system.m_keyValues[code]) m_system.PutKey(code, KEY_RELEASED);
}
