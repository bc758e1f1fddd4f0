// A null input system with its protected state in reach of the tests.
#pragma once

#include "input/null_input_system.h"

#include <chrono>
#include <thread>
#include <vector>

namespace test
{
class cInputProbe : public cNullInputSystem
{
public:
    using cInputSystem::m_accumulatedTime;
    using cInputSystem::m_carryX;
    using cInputSystem::m_clipXMax;
    using cInputSystem::m_clipXMin;
    using cInputSystem::m_joyThreshold;
    using cInputSystem::m_mouseAcceleration;
    using cInputSystem::m_mouseSpeed;
    using cInputSystem::Update;

    struct tEvent
    {
        int code;
        int event;
        float time; // the system's time when the event was read
    };

    // Takes every queued event.
    std::vector<tEvent> Drain()
    {
        std::vector<tEvent> events;
        int code = 0, event = 0;
        while (GetKey(code, event))
            events.push_back({code, event, GetTime()});
        return events;
    }

    // Refreshes for the given real time, collecting events after each refresh.
    std::vector<tEvent> RunFor(double seconds)
    {
        std::vector<tEvent> events;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Refresh();
            for (const tEvent& event : Drain())
                events.push_back(event);
        }
        return events;
    }
};
} // namespace test
