// A game controller: 32 buttons, the first hat as eight direction keys, eight axes through the
// response curve with their minus and plus keys, and force feedback.
#include "input/di_devices.h"

#include "input/direct_input_system.h"
#include "quorblet/debug_system.h"

namespace
{
using namespace platform;

// Turns one controller's buffered events into key presses and axis states in the shared input
// system, and drives its forces. Create opens the device, marks the codes its objects offer and
// sets up force feedback; Update then reads the buffer and sends each event down the button, hat
// or axis path. Each controller has its own block of key codes starting at Base(), and its key
// table writes are offsets into that block. Unacquiring releases what is held but leaves the
// present flags, while destruction clears those as well.
constexpr uint32_t kPressedBit = 0x80;
constexpr int kButtonPressed = 255;
constexpr int kHatStep = 4500; // hundredths of degrees per direction
constexpr int kAxisDataCentre = 32767;
constexpr int kAxisKeyPress = 500;   // beyond this an axis presses its key
constexpr int kAxisKeyRelease = 400; // within this it releases it again
constexpr int kAxisCodesMarked = 6;  // X ... RotZ; the first slider marks S1
constexpr int kSliderCodes = 12;     // offset of S1- among the axis codes

const tDeviceCreateMessages kControllerMessages{"Cannot create the game device object\n",
                                                "Cannot set the game device object data format\n",
                                                "Cannot set the game device object cooperative level\n",
                                                "Cannot set the game device object buffer properties\n"};

// Centred, with no dead band: the spring that holds a wheel or stick in the middle.
const tForceParams kStartForce{{1.0f, 1.0f, 1.0f, 0.01f}, {}};
} // namespace

cDIController::~cDIController()
{
    // Called from this destructor because the override can no longer be reached once the base
    // destructor runs.
    ReleaseKeys();
}

int cDIController::Base() const
{
    return KEY_JOY_BASE + KEY_JOY_CODES * m_index;
}

int cDIController::Create(cDirectInput& directInput, const tDeviceInstance& instance)
{
    // DirectInput plays force feedback only on a device held exclusively, hence the exclusive
    // level here.
    if (!Open(directInput, instance, tDataFormat::Joystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND,
              kControllerMessages))
        return 0;
    tDeviceCaps caps{};
    m_device->GetCapabilities(caps);
    // A polled device yields no fresh data until Poll is called, so Update must know to do that
    // before reading.
    m_bPolled = (caps.flags & DIDC_POLLEDDEVICE) != 0;
    tDeviceInstance info{};
    m_device->GetDeviceInfo(info);
    // The low byte of devType is the device type; the subtype sits in the bits above it.
    const uint32_t type = info.devType & 0xFF;
    const bool gamepad = type == DI8DEVTYPE_GAMEPAD;
    const bool driving = type == DI8DEVTYPE_DRIVING;

    int& flags = m_system.m_deviceFlags[INPUT_DEVICE_JOY_1 + m_index];
    flags |= DEVICE_FLAG_PRESENT | (driving ? DEVICE_FLAG_DRIVING : 0);
    m_device->EnumObjects([this](const tDeviceObject& object) { MarkObject(object); });
    return SetupForceFeedback(caps, gamepad, driving);
}

void cDIController::MarkObject(const tDeviceObject& object)
{
    int* marks = m_system.m_keyFlags + Base();
    const int axisCodes = KEY_JOY_AXIS_OFFSET;
    switch (object.kind)
    {
    case tObjectKind::Slider:
        // Every slider marks this same pair, offsets 12 and 13 of the axis codes, so a second
        // slider adds nothing.
        marks[axisCodes + kSliderCodes] = marks[axisCodes + kSliderCodes + 1] =
            KEY_FLAG_PRESENT | KEY_FLAG_ANALOG;
        break;
    case tObjectKind::Button:
        // The range check keeps a high button number from marking the hat or axis codes of the
        // block.
        if (object.instance >= 0 && object.instance < KEY_JOY_BUTTON_COUNT)
            marks[object.instance] = KEY_FLAG_PRESENT;
        break;
    case tObjectKind::Pov:
        for (int hat = 0; hat < KEY_JOY_HAT_COUNT; ++hat)
            marks[KEY_JOY_HAT_OFFSET + hat] = KEY_FLAG_PRESENT;
        break;
    default:
    {
        // Axis kinds count up from XAxis with two codes each, minus before plus: axis 2 marks
        // offsets 4 and 5.
        const int axis = static_cast<int>(object.kind) - static_cast<int>(tObjectKind::XAxis);
        if (axis < kAxisCodesMarked)
            marks[axisCodes + 2 * axis] = marks[axisCodes + 2 * axis + 1] =
                KEY_FLAG_PRESENT | KEY_FLAG_ANALOG;
        break;
    }
    }
}

int cDIController::SetupForceFeedback(const tDeviceCaps& caps, bool gamepad, bool driving)
{
    // Missing or failed force feedback still returns 1, so the controller works without forces.
    if (!(caps.flags & DIDC_FORCEFEEDBACK) || !m_force.Setup(*m_device, gamepad)) return 1;
    int& flags = m_system.m_deviceFlags[INPUT_DEVICE_JOY_1 + m_index];
    if (gamepad)
        flags |= DEVICE_FLAG_GAMEPAD_FORCE;
    else if (driving)
        flags |= DEVICE_FLAG_DRIVING_FORCE;
    // The driver's own centring goes off first, because kStartForce supplies the centring spring
    // instead. A failure here fails the whole Create.
    if (!Succeeded(m_device->SetAutoCenter(false))) return 0;
    m_force.Apply(kStartForce);
    return 1;
}

int cDIController::Acquire()
{
    if (!cDIDevice::Acquire()) return 0;
    m_force.Start();
    return 1;
}

int cDIController::Unacquire()
{
    const int done = cDIDevice::Unacquire();
    // Release events no longer arrive after this, so held keys are let go here; if unacquiring
    // failed, they stay as they are.
    if (done) ReleaseHeld();
    return done;
}

int cDIController::Update(float)
{
    if (!m_bAcquired) return 1;
    if (m_bPolled && !Succeeded(m_device->Poll())) return 1;
    tDeviceObjectData events[kBufferSize];
    uint32_t count = 0;
    const tRead read = Read(events, count, "Joystick:GetDeviceData: error %s\n");
    // Skip returns 1 and keeps the device for the next frame; Dropped returns 0 and has the owner
    // drop it.
    if (read != tRead::Data) return read == tRead::Skip;
    for (uint32_t i = 0; i < count; ++i)
        HandleEvent(events[i]);
    return 1;
}

void cDIController::HandleEvent(const tDeviceObjectData& event)
{
    if (event.offset >= DIJOFS_BUTTON0 && event.offset < DIJOFS_BUTTON0 + uint32_t{KEY_JOY_BUTTON_COUNT})
    {
        const int code = Base() + static_cast<int>(event.offset - DIJOFS_BUTTON0);
        const bool pressed = (event.data & kPressedBit) != 0;
        m_system.PutKey(code, pressed ? KEY_PRESSED : KEY_RELEASED);
        // A button has no range of its own, so it reads as fully pressed, 255, or 0.
        m_system.m_keyValues[code] = pressed ? kButtonPressed : 0;
    }
    else if (event.offset == DIJOFS_POV0)
        MoveHat(event.data);
    else if (event.offset < DIJOFS_POV0 && event.offset % 4 == 0)
        MoveAxis(static_cast<int>(event.offset / 4), event.data);
}

void cDIController::MoveHat(uint32_t data)
{
    // A negative value means centred. Otherwise the angle is cut down to a 45 degree step: 9000
    // gives direction 2 and 31500 gives 7, while the remainder wraps 36000 back to 0.
    const int direction =
        static_cast<int32_t>(data) < 0 ? -1 : static_cast<int>(data / kHatStep) % KEY_JOY_HAT_COUNT;
    if (direction == m_lastHat) return;
    const int hats = Base() + KEY_JOY_HAT_OFFSET;
    // The old direction is released before the new one is pressed, so at most one of the eight is
    // held; a diagonal is a direction of its own.
    if (m_lastHat >= 0) m_system.PutKey(hats + m_lastHat, KEY_RELEASED);
    if (direction >= 0) m_system.PutKey(hats + direction, KEY_PRESSED);
    m_lastHat = direction;
}

void cDIController::MoveAxis(int axis, uint32_t data)
{
    // Data of 0, 32767 and 65535 gives -999, 0 and 1000. The multiplication comes first to keep
    // precision, and its largest product still fits an int.
    const int raw = (static_cast<int>(data) - kAxisDataCentre) * 1000 / 32768;
    const int value = m_system.Respond(raw);
    m_system.m_deviceState[INPUT_DEVICE_JOY_1 + m_index][axis] = value;
    const int minus = Base() + KEY_JOY_AXIS_OFFSET + 2 * axis;
    const int plus = minus + 1;
    int* keys = m_system.m_keyValues;
    // The key's value tells whether it is already held, so keys change only on a crossing. Minus
    // presses below -500 and releases from -399 up, so an axis wavering around -450 changes
    // nothing. A jump from one side to the other releases minus before it presses plus.
    if (value < -kAxisKeyPress && !keys[minus]) m_system.PutKey(minus, KEY_PRESSED);
    if (value >= -(kAxisKeyRelease - 1) && keys[minus]) m_system.PutKey(minus, KEY_RELEASED);
    if (value > kAxisKeyPress && !keys[plus]) m_system.PutKey(plus, KEY_PRESSED);
    if (value < kAxisKeyRelease && keys[plus]) m_system.PutKey(plus, KEY_RELEASED);
}

// A dropped controller no longer names an attached device.
void cDIController::ReleaseKeys()
{
    ReleaseHeld();
    for (int offset = 0; offset < KEY_JOY_CODES; ++offset)
        m_system.m_keyFlags[Base() + offset] = 0;
    m_system.m_deviceFlags[INPUT_DEVICE_JOY_1 + m_index] = 0;
}

// A controller that goes away or stops being read lets go of everything it holds, so nothing
// stays pressed after a disconnect or while the game is in the background.
void cDIController::ReleaseHeld()
{
    const int base = Base();
    for (int offset = 0; offset < KEY_JOY_CODES; ++offset)
        if (m_system.m_keyValues[base + offset])
        {
            m_system.PutKey(base + offset, KEY_RELEASED);
            m_system.m_keyValues[base + offset] = 0;
        }
    // Forgetting the direction lets a hat that is still pushed press its key again when next
    // reported, and keeps MoveHat from releasing a key already released.
    m_lastHat = -1;
    for (int& axis : m_system.m_deviceState[INPUT_DEVICE_JOY_1 + m_index])
        axis = 0;
}
