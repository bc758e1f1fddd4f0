// Routes SDL's input events, as they are queued, into the buffers of the acquired devices.
#pragma once

#include "input/direct_input.h"

#include <SDL.h>

#include <deque>
#include <mutex>
#include <vector>

namespace platform
{
// The device side the router fills: buffered data, the mouse state and the device's condition.
// Guarded by the router's mutex.
struct tDeviceBuffer
{
    tDeviceKind kind;
    SDL_JoystickID joystick = -1;
    bool foreground = false;
    bool acquired = false;
    bool lost = false;
    bool unplugged = false;
    bool overflow = false;
    uint32_t capacity = 0;
    std::deque<tDeviceObjectData> data;
    tMouseState2 mouse{};
};

// Owns SDL's joystick and haptic subsystems and the event watch while devices or the
// DirectInput object live.
class cEventRouter
{
public:
    cEventRouter();
    ~cEventRouter();
    cEventRouter(const cEventRouter&) = delete;
    cEventRouter& operator=(const cEventRouter&) = delete;

    bool Ok() const { return m_subsystems != 0; }
    bool HasHaptics() const { return m_subsystems & SDL_INIT_HAPTIC; }
    void Attach(tDeviceBuffer* buffer);
    void Detach(tDeviceBuffer* buffer);
    std::mutex& Mutex() { return m_mutex; }

private:
    static int Watch(void* router, SDL_Event* event);
    void Route(const SDL_Event& event);
    void Push(tDeviceBuffer& buffer, uint32_t offset, uint32_t value, uint32_t timeStamp);
    void RouteKey(const SDL_KeyboardEvent& event);
    void RouteMouse(const SDL_Event& event);
    void RouteJoystick(const SDL_Event& event);
    tDeviceBuffer* FindJoystick(SDL_JoystickID id);

    std::mutex m_mutex;
    std::vector<tDeviceBuffer*> m_buffers;
    uint32_t m_subsystems;
    uint32_t m_sequence;
};
} // namespace platform
