// SDL events and virtual controllers for input tests: what a keyboard, a mouse or a pad would send.
#pragma once

#include <SDL.h>

namespace test
{
inline void PushKey(SDL_Scancode scancode, bool down, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat;
    SDL_PushEvent(&event);
}

inline void PushMouseMotion(int dx, int dy)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    SDL_PushEvent(&event);
}

inline void PushMouseWheel(int notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

inline void PushMouseButton(Uint8 button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    SDL_PushEvent(&event);
}

inline void PushFocusLost()
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
}

// A virtual pad with six axes, 12 buttons and one hat, opened so its state can be set.
// Needs SDL's joystick subsystem (the DirectInput stand-in starts it).
class cVirtualPad
{
public:
    explicit cVirtualPad(SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER)
        : m_index(SDL_JoystickAttachVirtual(type, 6, 12, 1)), m_joystick(SDL_JoystickOpen(m_index))
    {
    }
    ~cVirtualPad() { Unplug(); }
    cVirtualPad(const cVirtualPad&) = delete;
    cVirtualPad& operator=(const cVirtualPad&) = delete;

    bool Attached() const { return m_joystick != nullptr; }
    void Axis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
    void Hat(int hat, Uint8 value) { SDL_JoystickSetVirtualHat(m_joystick, hat, value); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down); }
    void Unplug()
    {
        if (!m_joystick) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }

private:
    int m_index;
    SDL_Joystick* m_joystick;
};
} // namespace test
