// Waiting for a lost Direct3D device to become ready for a reset, bounded so that a restore that
// never comes cannot hang the caller.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <chrono>
#include <functional>

struct tRestoreWait
{
    int polls;
    std::chrono::milliseconds interval;
};

// Half a minute in steps of 100 ms.
inline constexpr tRestoreWait kRestoreWait{300, std::chrono::milliseconds(100)};

// Polls the cooperative level until it reports D3DERR_DEVICENOTRESET; false, logged, when it has
// not after wait.polls polls.
bool WaitForDeviceNotReset(const std::function<platform::HRESULT()>& cooperativeLevel, tRestoreWait wait);
