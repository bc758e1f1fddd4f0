// The input system over DirectInput: the keyboard, the mouse and up to four controllers, with the
// controllers' response curve, force feedback and the force-effect script state.
#pragma once

#include "quorblet/input.h"

#include "input/di_devices.h"
#include "input/direct_input.h"
#include "input/force_scripts.h"
#include "input/response_curve.h"

#include <memory>

class cDirectInputSystem : public cInputSystem
{
public:
    cDirectInputSystem();
    ~cDirectInputSystem() override;

    int Init(tWindowHandle window, tInstanceHandle instance) override;
    void Done() override;
    int Acquire() override;
    int UnAcquire() override;
    int Refresh() override;
    int LoadFFScript(const char* name) override;
    void UnLoadFFScripts() override;
    int FFPlay(int controller, const char* name) override;
    int FFStop(int controller) override;
    // Controller number 1 ... 4.
    int SetForceParams(int controller, const tForceParams& params) override;
    const char* GetDeviceName(int controller) override;
    virtual void SetDeviceOption(int) {}
    // 1 when a controller sits in slot 0 ... 3.
    virtual int IsControllerPresent(int controller);

    tWindowHandle GetWindow() const { return m_window; }
    // The controllers' axis value for a raw value (-1000 ... 1000) under the current dead zone.
    int Respond(int raw) const { return m_response.Respond(raw, m_deadZone); }

private:
    void CreateControllers();
    int OnEveryDevice(int (cDIDevice::*operation)());
    void DestroyDevices();

    std::unique_ptr<cDIController> m_controllers[KEY_JOY_COUNT];
    std::unique_ptr<cDIMouse> m_mouse;
    std::unique_ptr<cDIKeyboard> m_keyboard;
    int m_deadZone;
    cForceScripts m_forceScripts;
    int m_bAcquired;
    std::unique_ptr<platform::cDirectInput> m_directInput;
    tWindowHandle m_window;
    cResponseCurve m_response;
};
