// cInput: the interface's defaults, and the global through which everyone reaches the input system.
#include "quorblet/input.h"

#include <algorithm>

// Null until InputInit creates a system and again after InputDone, so code that may run outside
// that span has to test it.
cInput* input = nullptr;

cInput::cInput()
    : m_nFrames(0), m_bAllAvailable(1), m_deviceState{}, m_deviceMotion{}, m_deviceFlags{}, m_keyValues{}
{
    // Filled by hand because value-initialization would give 0, which is a valid time; -1 marks a
    // key that has had no press or release yet.
    std::fill(std::begin(m_keyTimes), std::end(m_keyTimes), -1.0f);
    std::fill(std::begin(m_keyFlags), std::end(m_keyFlags), 0);
}

cInput::~cInput() = default;

// While m_bAllAvailable is set, each device counts as present; cInputSystem::Refresh clears it
// after the start-up period. The device index is not checked.
int cInput::IsAvailable(int device) const
{
    return (m_deviceFlags[device] & DEVICE_FLAG_PRESENT) || m_bAllAvailable ? 1 : 0;
}

// The defaults from here on do nothing and return 0 or null. InputInit treats a 0 from Init as
// failure, so a usable system must override it.
int cInput::Init(tWindowHandle, tInstanceHandle)
{
    return 0;
}
void cInput::Done() {}
int cInput::Acquire()
{
    return 0;
}
int cInput::UnAcquire()
{
    return 0;
}
int cInput::SetMode(int)
{
    return 0;
}
int cInput::GetMode()
{
    return 0;
}
int cInput::Refresh()
{
    return 0;
}
float cInput::GetTime()
{
    return 0.0f;
}
void cInput::RefreshDevices() {}
float cInput::GetAxeVal(int)
{
    return 0.0f;
}
int cInput::GetShifted()
{
    return 0;
}
int cInput::GetKey(int&, int&)
{
    return 0;
}
int cInput::PutKey(int, int)
{
    return 0;
}
int cInput::PressKey(int, int)
{
    return 0;
}
int cInput::KeyHit()
{
    return 0;
}
void cInput::EmptyBuffer() {}
const char* cInput::GetKeyName(int)
{
    return nullptr;
}
int cInput::Scan2ASCII(int, int)
{
    return 0;
}
void cInput::ClipMouse(int, int, int, int) {}
int cInput::LoadFFScript(const char*)
{
    return 0;
}
void cInput::UnLoadFFScripts() {}
int cInput::FFPlay(int, const char*)
{
    return 0;
}
int cInput::FFStop(int)
{
    return 0;
}
int cInput::SetForceParams(int, const tForceParams&)
{
    return 0;
}
CALIBRATION_RETURN cInput::ReadCalibration(int, int)
{
    return CALIBRATION_NONE;
}
void cInput::PollDevices() {}
void cInput::SetKeyDoubleClick(int, int) {}
void cInput::SetKeyRepeat(int, int) {}
void cInput::SwapButtons(int) {}
void cInput::SwapYAxe(int) {}
void cInput::SetCustomKeyNames(const tKeyInfo*) {}
const char* cInput::GetDeviceName(int)
{
    return nullptr;
}
