// The driver's semaphore: one holder at a time, every wait bounded. A waiter whose wait runs out
// goes on without it (and then gives back nothing).
#pragma once

#include <chrono>
#include <semaphore>

class cDSSemaphoreHold
{
public:
    cDSSemaphoreHold(std::binary_semaphore& semaphore, int milliseconds)
        : m_semaphore(semaphore), m_bHeld(semaphore.try_acquire_for(std::chrono::milliseconds(milliseconds)))
    {
    }
    ~cDSSemaphoreHold()
    {
        if (m_bHeld) m_semaphore.release();
    }
    cDSSemaphoreHold(const cDSSemaphoreHold&) = delete;
    cDSSemaphoreHold& operator=(const cDSSemaphoreHold&) = delete;

private:
    std::binary_semaphore& m_semaphore;
    bool m_bHeld;
};
