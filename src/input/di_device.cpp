// What every DirectInput device shares: opening, acquisition and reading its buffer.
#include "input/di_devices.h"

#include "input/direct_input_system.h"
#include "input/input_errors.h"
#include "quorblet/debug_system.h"

#include <cstdio>

// Holds the steps that the keyboard, mouse and controller share. Open has to succeed first, since
// the other calls use the device it creates. Acquire and Unacquire then switch reading on and off,
// with m_bAcquired changing only when the call succeeds, and Read sorts each attempt into data,
// nothing this frame or a failed device.
cDIDevice::cDIDevice(cDirectInputSystem& system, int index)
    : m_system(system), m_index(index), m_bAcquired(0), m_name{}
{
}

cDIDevice::~cDIDevice() = default;

int cDIDevice::Open(platform::cDirectInput& directInput, const platform::tDeviceInstance& instance,
                    platform::tDataFormat format, uint32_t level, const tDeviceCreateMessages& messages)
{
    const char* failed = nullptr;
    // Each step runs only if the ones before it succeeded, so the message names the first failure.
    // DirectInput wants the format and buffer size set before the device is acquired.
    if (!platform::Succeeded(directInput.CreateDevice(instance, m_device)))
        failed = messages.create;
    else if (!platform::Succeeded(m_device->SetDataFormat(format)))
        failed = messages.format;
    else if (!platform::Succeeded(m_device->SetCooperativeLevel(m_system.GetWindow(), level)))
        failed = messages.level;
    else if (!platform::Succeeded(m_device->SetBufferSize(kBufferSize)))
        failed = messages.buffer;
    if (failed)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, "%s", failed);
        return 0;
    }
    std::snprintf(m_name, sizeof m_name, "%s", instance.productName);
    return 1;
}

int cDIDevice::Acquire()
{
    if (!platform::Succeeded(m_device->Acquire()))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, "Failed to acquire DI object\n");
        return 0;
    }
    m_bAcquired = 1;
    return 1;
}

int cDIDevice::Unacquire()
{
    if (!platform::Succeeded(m_device->Unacquire()))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, "Failed to unacquire DI object\n");
        return 0;
    }
    m_bAcquired = 0;
    return 1;
}

cDIDevice::tRead cDIDevice::Read(platform::tDeviceObjectData* data, uint32_t& count, const char* errorFormat)
{
    // The count goes in as the room in the caller's array and comes back as the number of events
    // read.
    count = kBufferSize;
    platform::tResult result = m_device->GetDeviceData(data, count);
    if (platform::Succeeded(result)) return tRead::Data;
    count = 0;
    if (result == platform::DIERR_INPUTLOST)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, "Input Lost\n");
        // A regained device gives Skip, so the caller keeps it but handles no events this frame.
        // If this fails too, result now holds the new error, which is the one logged below.
        result = m_device->Acquire();
        if (platform::Succeeded(result)) return tRead::Skip;
    }
    cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, errorFormat, GetDIErrorString(result));
    return tRead::Dropped;
}
