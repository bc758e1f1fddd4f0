// A bounded wait for a lost device.
#include "render/dx/restore_wait.h"

#include "quorblet/debug_system.h"

#include <thread>

// Polls before it sleeps, so a device that is ready at once costs no delay; a failed wait has
// slept after each poll, 300 times 100 ms with kRestoreWait.
bool WaitForDeviceNotReset(const std::function<platform::HRESULT()>& cooperativeLevel, tRestoreWait wait)
{
    for (int poll = 0; poll < wait.polls; ++poll)
    {
        if (cooperativeLevel() == platform::D3DERR_DEVICENOTRESET) return true;
        std::this_thread::sleep_for(wait.interval);
    }
    cDebugSystem::SendToLog(0, "The lost render device was not restored after %d polls of %d ms\n",
                            wait.polls, int(wait.interval.count()));
    return false;
}
