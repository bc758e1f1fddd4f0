/*
 * Translates SDL events into data-format offsets and values and stores them in the buffers that
 * devices have attached. SDL calls Watch as an event is queued, on the queuing thread; Route takes
 * the mutex and hands the event to the key, mouse or joystick method, which passes its entries to
 * Push. Push decides whether a buffer may take an entry. Devices read the same buffers under the
 * same mutex, which is not recursive, so a call that can queue an SDL event must not be made while
 * holding it.
 */
#include "input/event_router.h"

#include <algorithm>

namespace platform
{
namespace
{
constexpr uint32_t kPressed = 0x80;
constexpr int kWheelNotch = 120;
constexpr uint32_t kHatCentred = 0xFFFFFFFF;

uint32_t Pressed(bool down)
{
    return down ? kPressed : 0;
}

// SDL numbers the buttons left, middle, right, x1, x2; the data format left, right, middle, ...
int MouseButtonIndex(uint8_t sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        // X1 is 4 in SDL and becomes 3, X2 is 5 and becomes 4. A button number of 0 would give -1,
        // which RouteMouse discards together with indices of 8 and above.
        return sdlButton - 1;
    }
}

// Hundredths of degrees clockwise from north; centred is all bits set.
uint32_t HatDirection(uint8_t hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return kHatCentred;
    }
}

uint32_t JoystickAxisOffset(int axis)
{
    // Axis 5 lands at 20, axis 6 at 24 and axis 7 at 28. Axis 8 would reach 32, the first hat, so
    // callers must check against kRoutedAxes first.
    return axis < 6 ? DIJOFS_X + 4 * axis : DIJOFS_SLIDER0 + 4 * (axis - 6);
}

// These limits follow the joystick layout (six axes plus two sliders, four hats, 32 buttons) and
// must stay in step with the counts that input_device.cpp reports.
constexpr int kRoutedAxes = 8;
constexpr int kRoutedHats = 4;
constexpr int kRoutedButtons = 32;
constexpr int kRoutedMouseButtons = 8;
} // namespace

cEventRouter::cEventRouter() : m_subsystems(0), m_sequence(0)
{
    // Foreground behaviour is the devices' own; SDL must not drop controller events while the
    // window is in the background (or, offscreen, never has the focus).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) m_subsystems |= SDL_INIT_JOYSTICK;
    // Haptics are optional: if they fail to start, controllers still work without force feedback.
    // Without the joystick subsystem m_subsystems stays 0 and no watch is installed.
    if (m_subsystems && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) m_subsystems |= SDL_INIT_HAPTIC;
    if (m_subsystems) SDL_AddEventWatch(Watch, this);
}

cEventRouter::~cEventRouter()
{
    if (!m_subsystems) return;
    // The watch goes first, so that no event reaches this object while its subsystems shut down.
    SDL_DelEventWatch(Watch, this);
    SDL_QuitSubSystem(m_subsystems);
}

void cEventRouter::Attach(tDeviceBuffer* buffer)
{
    std::lock_guard lock(m_mutex);
    m_buffers.push_back(buffer);
}

void cEventRouter::Detach(tDeviceBuffer* buffer)
{
    std::lock_guard lock(m_mutex);
    // Once this returns, Route can no longer touch the buffer, so the device may free it.
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
}

int cEventRouter::Watch(void* router, SDL_Event* event)
{
    static_cast<cEventRouter*>(router)->Route(*event);
    return 1;
}

void cEventRouter::Route(const SDL_Event& event)
{
    // Held for the whole dispatch; the Route methods below and Push rely on it and must not lock
    // again.
    std::lock_guard lock(m_mutex);
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        RouteKey(event.key);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        RouteMouse(event);
        break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEREMOVED:
        RouteJoystick(event);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            for (tDeviceBuffer* buffer : m_buffers)
                if (buffer->foreground && buffer->acquired)
                {
                    // The device stays acquired but lost: Push refuses entries and reads report
                    // DIERR_INPUTLOST until Acquire or Unacquire clears the mark. Pending entries
                    // go too, so old key presses do not surface after the return.
                    buffer->lost = true;
                    buffer->data.clear();
                }
        break;
    default:
        break;
    }
}

void cEventRouter::Push(tDeviceBuffer& buffer, uint32_t offset, uint32_t value, uint32_t timeStamp)
{
    if (!buffer.acquired || buffer.lost || buffer.unplugged) return;
    if (buffer.data.size() >= buffer.capacity)
    {
        // A full buffer keeps its older entries and drops the new one; with a capacity of 16 the
        // 17th unread event is lost. The flag lets the next successful GetDeviceData report it.
        buffer.overflow = true;
        return;
    }
    // One counter serves all buffers, so sequence numbers also order entries across devices.
    // Dropped events use up no number.
    buffer.data.push_back({offset, value, timeStamp, m_sequence++});
}

void cEventRouter::RouteKey(const SDL_KeyboardEvent& event)
{
    // The system's key repeat is not device data; the input system repeats keys itself.
    const uint8_t code = ScanCodeFromSdl(event.keysym.scancode);
    // Code 0 means the key has no DirectInput scan code, so it must not be stored as offset 0.
    if (event.repeat || !code) return;
    for (tDeviceBuffer* buffer : m_buffers)
        if (buffer->kind == tDeviceKind::Keyboard)
            Push(*buffer, code, Pressed(event.type == SDL_KEYDOWN), event.timestamp);
}

void cEventRouter::RouteMouse(const SDL_Event& event)
{
    for (tDeviceBuffer* buffer : m_buffers)
    {
        if (buffer->kind != tDeviceKind::Mouse || !buffer->acquired) continue;
        tMouseState2& state = buffer->mouse;
        if (event.type == SDL_MOUSEMOTION)
        {
            // The state adds up motion even when the buffer is full. Entries carry the signed step
            // as its bit pattern: -3 is stored as 0xFFFFFFFD and must be read back as int32_t.
            state.x += event.motion.xrel;
            state.y += event.motion.yrel;
            if (event.motion.xrel)
                Push(*buffer, DIMOFS_X, static_cast<uint32_t>(event.motion.xrel), event.motion.timestamp);
            if (event.motion.yrel)
                Push(*buffer, DIMOFS_Y, static_cast<uint32_t>(event.motion.yrel), event.motion.timestamp);
        }
        else if (event.type == SDL_MOUSEWHEEL)
        {
            // With flipped scrolling SDL reports the opposite sign; negating it restores the
            // wheel's own direction. Two notches towards the user then give -240.
            const int notches =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            state.z += notches * kWheelNotch;
            if (notches)
                Push(*buffer, DIMOFS_Z, static_cast<uint32_t>(notches * kWheelNotch), event.wheel.timestamp);
        }
        else
        {
            const int index = MouseButtonIndex(event.button.button);
            if (index < 0 || index >= kRoutedMouseButtons) continue;
            const uint32_t value = Pressed(event.type == SDL_MOUSEBUTTONDOWN);
            state.buttons[index] = static_cast<uint8_t>(value);
            Push(*buffer, DIMOFS_BUTTON0 + index, value, event.button.timestamp);
        }
    }
}

tDeviceBuffer* cEventRouter::FindJoystick(SDL_JoystickID id)
{
    for (tDeviceBuffer* buffer : m_buffers)
        if (buffer->kind == tDeviceKind::Controller && buffer->joystick == id) return buffer;
    return nullptr;
}

void cEventRouter::RouteJoystick(const SDL_Event& event)
{
    // Every joystick event starts with the joystick's instance id.
    tDeviceBuffer* buffer = FindJoystick(event.jaxis.which);
    // Controllers for which no device is attached have no buffer, and their events are dropped.
    if (!buffer) return;
    switch (event.type)
    {
    case SDL_JOYAXISMOTION:
        // Shifts SDL's -32768 ... 32767 to 0 ... 65535, so an axis at rest on 0 reads 32768.
        if (event.jaxis.axis < kRoutedAxes)
            Push(*buffer, JoystickAxisOffset(event.jaxis.axis),
                 static_cast<uint32_t>(event.jaxis.value + 32768), event.jaxis.timestamp);
        break;
    case SDL_JOYHATMOTION:
        if (event.jhat.hat < kRoutedHats)
            Push(*buffer, DIJOFS_POV0 + 4 * event.jhat.hat, HatDirection(event.jhat.value),
                 event.jhat.timestamp);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (event.jbutton.button < kRoutedButtons)
            Push(*buffer, DIJOFS_BUTTON0 + event.jbutton.button, Pressed(event.type == SDL_JOYBUTTONDOWN),
                 event.jbutton.timestamp);
        break;
    case SDL_JOYDEVICEREMOVED:
        // Acquire refuses an unplugged device. SDL gives a reconnected controller a new instance
        // id, so it needs a new device.
        buffer->unplugged = true;
        buffer->data.clear();
        break;
    default:
        break;
    }
}
} // namespace platform
