// The streams of a grass cell's particle tank, locked for the lifetime of the object and
// unlocked once at its end; a failed lock leaves it unlocked and Locked() false.
#pragma once

#include "quorblet/render_resources.h"

#include <cstdint>
#include <initializer_list>

class cGrassTankLock
{
public:
    cGrassTankLock(cRenderParticleTank* tank, std::initializer_list<_tRenderParticleTankFlag> channels)
        : m_tank(tank)
    {
        if (!tank) return;
        for (_tRenderParticleTankFlag channel : channels)
            if (!tank->Lock(channel, m_lock[channel]))
            {
                tank->Unlock();
                return;
            }
        m_locked = true;
    }
    ~cGrassTankLock()
    {
        if (m_locked) m_tank->Unlock();
    }
    cGrassTankLock(const cGrassTankLock&) = delete;
    cGrassTankLock& operator=(const cGrassTankLock&) = delete;

    bool Locked() const { return m_locked; }
    // Particle i's value in a locked channel.
    template <class T> T& At(_tRenderParticleTankFlag channel, int i) const
    {
        return *reinterpret_cast<T*>(static_cast<uint8_t*>(m_lock[channel].data) +
                                     ptrdiff_t(i) * m_lock[channel].stride);
    }

private:
    cRenderParticleTank* m_tank;
    tRenderParticleTankLockData m_lock[RENDER_PTANK_CHANNELS] = {};
    bool m_locked = false;
};
