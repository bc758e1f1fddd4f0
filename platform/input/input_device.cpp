// One input device: configuration, acquisition, buffered data, state and description.
#include "input/event_router.h"

#include <algorithm>

namespace platform
{
namespace
{
constexpr int kJoystickAxes = 6;
constexpr int kJoystickSliders = 2;
constexpr int kJoystickHats = 4;
constexpr int kJoystickButtons = 32;
constexpr int kMouseButtons = 8;
// Both meanings have the value 1, which Succeeded accepts. Callers tell them apart by the method:
// GetDeviceData means overflow, while Acquire, Unacquire and Poll mean nothing changed.
constexpr tResult DI_NOEFFECT = DI_BUFFEROVERFLOW;

tDataFormat FormatOf(tDeviceKind kind)
{
    switch (kind)
    {
    case tDeviceKind::Keyboard:
        return tDataFormat::Keyboard;
    case tDeviceKind::Mouse:
        return tDataFormat::Mouse2;
    default:
        return tDataFormat::Joystick;
    }
}

bool OneOf(uint32_t flags, uint32_t a, uint32_t b)
{
    // True when exactly one of the two is set: flags 5 pass for the pair 1 and 2, while 3 (both)
    // and 0 (neither) fail.
    return ((flags & a) != 0) != ((flags & b) != 0);
}

SDL_Joystick* Joystick(void* joystick)
{
    return static_cast<SDL_Joystick*>(joystick);
}
} // namespace

// Takes over the joystick handle, which the destructor closes. Without one, the buffer's joystick
// id stays -1 and there is no haptic handle; a haptic device that fails to open is likewise
// treated as having no force feedback.
cInputDevice::cInputDevice(const std::shared_ptr<cEventRouter>& router, const tDeviceInstance& instance,
                           void* joystick)
    : m_router(router), m_instance(instance), m_buffer(std::make_unique<tDeviceBuffer>()),
      m_joystick(joystick), m_haptic(nullptr), m_formatSet(false)
{
    m_buffer->kind = instance.kind;
    if (joystick)
    {
        m_buffer->joystick = SDL_JoystickInstanceID(Joystick(joystick));
        if (m_router->HasHaptics() && SDL_JoystickIsHaptic(Joystick(joystick)) == SDL_TRUE)
            m_haptic = SDL_HapticOpenFromJoystick(Joystick(joystick));
    }
    // Attached last, because events from another thread may reach the buffer as soon as the router
    // knows it.
    m_router->Attach(m_buffer.get());
}

cInputDevice::~cInputDevice()
{
    // Detaching comes first, as the router holds a plain pointer to the buffer. The handles are
    // closed while m_router still keeps SDL's subsystems running.
    m_router->Detach(m_buffer.get());
    if (m_haptic) SDL_HapticClose(static_cast<SDL_Haptic*>(m_haptic));
    if (m_joystick) SDL_JoystickClose(Joystick(m_joystick));
}

tResult cInputDevice::SetDataFormat(tDataFormat format)
{
    std::lock_guard lock(m_router->Mutex());
    // A device that lost its input still counts as acquired, so it needs Unacquire before it can
    // be reconfigured.
    if (m_buffer->acquired) return DIERR_ACQUIRED;
    if (format != FormatOf(m_instance.kind)) return DIERR_INVALIDPARAM;
    m_formatSet = true;
    return DI_OK;
}

tResult cInputDevice::SetCooperativeLevel(tWindowHandle window, uint32_t flags)
{
    if (!window || !OneOf(flags, DISCL_EXCLUSIVE, DISCL_NONEXCLUSIVE) ||
        !OneOf(flags, DISCL_FOREGROUND, DISCL_BACKGROUND))
        return DIERR_INVALIDPARAM;
    std::lock_guard lock(m_router->Mutex());
    if (m_buffer->acquired) return DIERR_ACQUIRED;
    // The foreground choice is the only part of the flags kept; it decides whether a focus loss
    // marks the device as lost.
    m_buffer->foreground = (flags & DISCL_FOREGROUND) != 0;
    return DI_OK;
}

tResult cInputDevice::SetBufferSize(uint32_t entries)
{
    std::lock_guard lock(m_router->Mutex());
    if (m_buffer->acquired) return DIERR_ACQUIRED;
    // Nothing is allocated here; Push compares the queue's length with this limit. At 0 no entry
    // is stored.
    m_buffer->capacity = entries;
    return DI_OK;
}

tResult cInputDevice::Acquire()
{
    std::lock_guard lock(m_router->Mutex());
    tDeviceBuffer& buffer = *m_buffer;
    if (!m_formatSet) return DIERR_INVALIDPARAM;
    if (buffer.unplugged) return DIERR_UNPLUGGED;
    // A lost device passes this check, so calling Acquire again is enough to recover it, without
    // Unacquire.
    if (buffer.acquired && !buffer.lost) return DI_NOEFFECT;
    buffer.acquired = true;
    buffer.lost = false;
    buffer.overflow = false;
    // Reading starts from an empty queue, so nothing from an earlier acquisition is delivered.
    buffer.data.clear();
    if (m_instance.kind == tDeviceKind::Mouse)
    {
        buffer.mouse = {};
        // Buttons already held are copied from SDL, since no press event will follow for them.
        // They appear in the mouse state but not as buffered entries. The masks are in data-format
        // order: left, right, middle, then the extra buttons.
        const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
        const uint32_t masks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK,
                                  SDL_BUTTON_X2MASK};
        for (size_t i = 0; i < std::size(masks); ++i)
            buffer.mouse.buttons[i] = (held & masks[i]) ? 0x80 : 0;
    }
    return DI_OK;
}

tResult cInputDevice::Unacquire()
{
    std::lock_guard lock(m_router->Mutex());
    if (!m_buffer->acquired) return DI_NOEFFECT;
    m_buffer->acquired = false;
    // Clearing the lost mark makes later reads report DIERR_NOTACQUIRED rather than
    // DIERR_INPUTLOST.
    m_buffer->lost = false;
    m_buffer->data.clear();
    return DI_OK;
}

tResult cInputDevice::GetDeviceData(tDeviceObjectData* data, uint32_t& count)
{
    // Controller events are made from the joysticks' state when SDL updates it.
    if (m_joystick) SDL_JoystickUpdate();
    // Locked only after the joystick update, because the events it queues run Route on this
    // thread, which takes the same mutex; holding it there would deadlock.
    std::lock_guard lock(m_router->Mutex());
    tDeviceBuffer& buffer = *m_buffer;
    const uint32_t wanted = count;
    // Set before the checks, so each error return also reports zero entries read.
    count = 0;
    if (!buffer.acquired) return DIERR_NOTACQUIRED;
    if (buffer.unplugged) return DIERR_UNPLUGGED;
    if (buffer.lost) return DIERR_INPUTLOST;
    // The array must have room for the requested number. Entries beyond it stay queued: with 10
    // waiting and 8 wanted, the next call gets the other 2.
    while (count < wanted && !buffer.data.empty())
    {
        data[count++] = buffer.data.front();
        buffer.data.pop_front();
    }
    const bool overflow = buffer.overflow;
    // An overflow is reported once, and the entries read with it are valid. Even a call asking for
    // 0 entries clears the flag.
    buffer.overflow = false;
    return overflow ? DI_BUFFEROVERFLOW : DI_OK;
}

tResult cInputDevice::GetMouseState(tMouseState2& state)
{
    std::lock_guard lock(m_router->Mutex());
    tDeviceBuffer& buffer = *m_buffer;
    if (m_instance.kind != tDeviceKind::Mouse) return DIERR_INVALIDPARAM;
    if (!buffer.acquired) return DIERR_NOTACQUIRED;
    if (buffer.lost) return DIERR_INPUTLOST;
    // Copied before the motion is reset. Buttons are left alone because they are levels, not
    // steps, and the buffered entries are not consumed.
    state = buffer.mouse;
    // Motion is relative: each read reports what happened since the last one.
    buffer.mouse.x = buffer.mouse.y = buffer.mouse.z = 0;
    return DI_OK;
}

tResult cInputDevice::Poll()
{
    // Nothing needs polling: the event watch fills the buffer, and GetDeviceData updates the
    // joysticks itself.
    return DI_NOEFFECT;
}

tResult cInputDevice::GetCapabilities(tDeviceCaps& caps)
{
    caps = {DIDC_ATTACHED, 0, 0, 0};
    switch (m_instance.kind)
    {
    case tDeviceKind::Keyboard:
        caps.buttons = 256;
        break;
    case tDeviceKind::Mouse:
        caps.axes = 3;
        caps.buttons = kMouseButtons;
        break;
    case tDeviceKind::Controller:
        // Counts are capped at what the data format can hold, so a controller with ten axes
        // reports eight.
        caps.axes = std::min(SDL_JoystickNumAxes(Joystick(m_joystick)), kJoystickAxes + kJoystickSliders);
        caps.buttons = std::min(SDL_JoystickNumButtons(Joystick(m_joystick)), kJoystickButtons);
        caps.povs = std::min(SDL_JoystickNumHats(Joystick(m_joystick)), kJoystickHats);
        bool anyEffect = false;
        // Force feedback is claimed only if at least one effect kind can be played, not merely
        // because a haptic handle exists.
        EnumEffects([&anyEffect](tEffectKind) { anyEffect = true; });
        if (anyEffect) caps.flags |= DIDC_FORCEFEEDBACK;
        break;
    }
    return DI_OK;
}

tResult cInputDevice::GetDeviceInfo(tDeviceInstance& info)
{
    info = m_instance;
    return DI_OK;
}

tResult cInputDevice::EnumObjects(const std::function<void(const tDeviceObject&)>& visit)
{
    // Keyboards and mice list no objects, yet the call succeeds.
    if (!m_joystick) return DI_OK;
    tDeviceCaps caps;
    GetCapabilities(caps);
    constexpr tObjectKind kAxes[] = {tObjectKind::XAxis,  tObjectKind::YAxis,  tObjectKind::ZAxis,
                                     tObjectKind::RxAxis, tObjectKind::RyAxis, tObjectKind::RzAxis};
    // Uses the numbering of the router's offsets: axes 0 ... 5 are X to Rz, and axes 6 and 7
    // become sliders 0 and 1.
    for (int axis = 0; axis < static_cast<int>(caps.axes); ++axis)
        visit(axis < kJoystickAxes ? tDeviceObject{kAxes[axis], 0}
                                   : tDeviceObject{tObjectKind::Slider, axis - kJoystickAxes});
    for (int button = 0; button < static_cast<int>(caps.buttons); ++button)
        visit({tObjectKind::Button, button});
    for (int hat = 0; hat < static_cast<int>(caps.povs); ++hat)
        visit({tObjectKind::Pov, hat});
    return DI_OK;
}
} // namespace platform
