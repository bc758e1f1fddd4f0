// The devices of the DirectInput system: each reads its buffered data every frame and feeds it
// into the input system's key table, queue and states.
#pragma once

#include "input/direct_input.h"
#include "input/force_feedback.h"

#include <memory>

class cDirectInputSystem;

// What a device logs when a step of its creation fails, in the order of the steps.
struct tDeviceCreateMessages
{
    const char* create;
    const char* format;
    const char* level;
    const char* buffer;
};

// One device: create, update each frame, acquire and unacquire; its destruction releases its keys.
class cDIDevice
{
public:
    cDIDevice(cDirectInputSystem& system, int index);
    virtual ~cDIDevice();
    cDIDevice(const cDIDevice&) = delete;
    cDIDevice& operator=(const cDIDevice&) = delete;

    // 0 when the device could not be made; the caller deletes it then.
    virtual int Create(platform::cDirectInput& directInput, const platform::tDeviceInstance& instance) = 0;
    // 0 when the device failed and must be dropped.
    virtual int Update(float step) = 0;
    virtual int Acquire();
    virtual int Unacquire();
    const char* GetName() const { return m_name; }

protected:
    enum class tRead
    {
        Data,    // events were read
        Skip,    // nothing to do this frame
        Dropped, // the device failed
    };

    int Open(platform::cDirectInput& directInput, const platform::tDeviceInstance& instance,
             platform::tDataFormat format, uint32_t level, const tDeviceCreateMessages& messages);
    // Reads up to the buffer's size; lost input is acquired again, other errors are logged with the
    // device's error format (which takes the error text).
    tRead Read(platform::tDeviceObjectData* data, uint32_t& count, const char* errorFormat);
    virtual void ReleaseKeys() = 0;

    static constexpr uint32_t kBufferSize = 64;

    cDirectInputSystem& m_system;
    std::unique_ptr<platform::cInputDevice> m_device;
    int m_index; // controllers 0 ... 3, else -1
    int m_bAcquired;
    char m_name[260];
};

class cDIKeyboard : public cDIDevice
{
public:
    explicit cDIKeyboard(cDirectInputSystem& system) : cDIDevice(system, -1) {}
    ~cDIKeyboard() override;
    int Create(platform::cDirectInput& directInput, const platform::tDeviceInstance& instance) override;
    int Update(float step) override;
    int Unacquire() override;

private:
    void ReleaseKeys() override;
    void ReleaseHeld();
};

class cDIMouse : public cDIDevice
{
public:
    explicit cDIMouse(cDirectInputSystem& system) : cDIDevice(system, -1) {}
    ~cDIMouse() override;
    int Create(platform::cDirectInput& directInput, const platform::tDeviceInstance& instance) override;
    int Update(float step) override;
    int Unacquire() override;

private:
    void ReleaseKeys() override;
    void ReleaseHeldButtons();
    // Releases the button the device reports under deviceCode when it is held.
    void ReleaseButton(int deviceCode);
    void HandleEvent(const platform::tDeviceObjectData& event);
};

class cDIController : public cDIDevice
{
public:
    cDIController(cDirectInputSystem& system, int index) : cDIDevice(system, index) {}
    ~cDIController() override;
    int Create(platform::cDirectInput& directInput, const platform::tDeviceInstance& instance) override;
    int Update(float step) override;
    int Acquire() override;
    int Unacquire() override;
    void ApplyForce(const tForceParams& params) { m_force.Apply(params); }

private:
    void ReleaseKeys() override;
    void ReleaseHeld();
    void MarkObject(const platform::tDeviceObject& object);
    int SetupForceFeedback(const platform::tDeviceCaps& caps, bool gamepad, bool driving);
    void HandleEvent(const platform::tDeviceObjectData& event);
    void MoveHat(uint32_t data);
    void MoveAxis(int axis, uint32_t data);
    int Base() const;

    int m_bPolled = 0;
    int m_lastHat = -1; // direction 0 ... 7, -1 centred
    cForceFeedback m_force;
};
