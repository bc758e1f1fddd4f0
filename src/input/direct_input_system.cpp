/*
 * Runs the keyboard, the mouse and the controllers through DirectInput and feeds them into the
 * base class's key state, queue and cursor. Init creates the DirectInput object first, then the
 * devices made from it, and ends with Acquire, whose base part already runs the first Refresh.
 * After that each Refresh lets the base class advance time, updates the devices and shapes the
 * mouse motion last. A device whose update fails is destroyed and its pointer stays null, so the
 * code tests a device pointer before using it.
 */
#include "input/direct_input_system.h"

#include "quorblet/debug_system.h"

#include <algorithm>

namespace
{
constexpr int kInputChannel = LOG_CHANNEL_INPUT;
constexpr float kDeadZoneScale = 1000.0f; // threshold 0 ... 1 to axis units
} // namespace

cDirectInputSystem::cDirectInputSystem() : m_deadZone(0), m_bAcquired(0), m_window(nullptr) {}

cDirectInputSystem::~cDirectInputSystem()
{
    // m_directInput is declared after the devices, so member destruction alone would release it
    // before them. Destroying the devices here keeps them from outliving the object they were
    // created from.
    DestroyDevices();
}

int cDirectInputSystem::Init(tWindowHandle window, tInstanceHandle instance)
{
    m_window = window;
    cInputSystem::Init(window, instance);
    InitKeyTables();
    if (!platform::Succeeded(platform::cDirectInput::Create(platform::DIRECTINPUT_VERSION, m_directInput)))
    {
        cDebugSystem::SendToLog(kInputChannel, "Could not create the DirectInput Object\n");
        return 0;
    }
    m_keyboard = std::make_unique<cDIKeyboard>(*this);
    if (!m_keyboard->Create(*m_directInput, platform::kSystemKeyboard))
    {
        m_keyboard.reset();
        return 0;
    }
    m_mouse = std::make_unique<cDIMouse>(*this);
    if (!m_mouse->Create(*m_directInput, platform::kSystemMouse))
    {
        m_mouse.reset();
        return 0;
    }
    CreateControllers();
    if (!m_forceScripts.Open()) return 0;
    m_response.Fill();
    Acquire();
    return 1;
}

// Each attached controller takes the first free slot; one that cannot be made leaves it free.
void cDirectInputSystem::CreateControllers()
{
    const platform::tResult result = m_directInput->EnumControllers(
        [this](const platform::tDeviceInstance& instance)
        {
            for (int slot = 0; slot < KEY_JOY_COUNT; ++slot)
            {
                // A taken slot is passed over; the first free one is tried and the search ends
                // there, whether or not Create succeeded.
                if (m_controllers[slot]) continue;
                m_controllers[slot] = std::make_unique<cDIController>(*this, slot);
                if (!m_controllers[slot]->Create(*m_directInput, instance)) m_controllers[slot].reset();
                break;
            }
            // The result tells the enumeration whether to go on: true while at least one slot is
            // still empty.
            return std::any_of(std::begin(m_controllers), std::end(m_controllers),
                               [](const auto& controller) { return !controller; });
        });
    // Not fatal: Init carries on without controllers.
    if (!platform::Succeeded(result))
        cDebugSystem::SendToLog(kInputChannel, "Failed to enumerate the game devices\n");
}

void cDirectInputSystem::DestroyDevices()
{
    for (auto& controller : m_controllers)
        controller.reset();
    m_mouse.reset();
    m_keyboard.reset();
}

void cDirectInputSystem::Done()
{
    cInputSystem::Done();
    DestroyDevices();
    m_directInput.reset();
    m_forceScripts.Close();
}

int cDirectInputSystem::Acquire()
{
    if (m_bAcquired) return 1;
    m_bAcquired = 1;
    cDebugSystem::SendToLog(kInputChannel, "Input acquire\n");
    // The devices are acquired before the base Acquire, because that calls the virtual Refresh,
    // which already updates them. Keeping the result in a variable also lets the base part run
    // when a device failed.
    const int devices = OnEveryDevice(&cDIDevice::Acquire);
    return cInputSystem::Acquire() && devices;
}

int cDirectInputSystem::UnAcquire()
{
    if (!m_bAcquired) return 1;
    m_bAcquired = 0;
    cDebugSystem::SendToLog(kInputChannel, "Input unacquire\n");
    return OnEveryDevice(&cDIDevice::Unacquire);
}

// Keyboard, mouse, then the controllers; 1 only when the operation succeeded on all of them.
int cDirectInputSystem::OnEveryDevice(int (cDIDevice::*operation)())
{
    int ok = 1;
    cDIDevice* devices[] = {m_keyboard.get(),       m_mouse.get(),          m_controllers[0].get(),
                            m_controllers[1].get(), m_controllers[2].get(), m_controllers[3].get()};
    for (cDIDevice* device : devices)
        if (device && !(device->*operation)()) ok = 0;
    return ok;
}

int cDirectInputSystem::Refresh()
{
    // Must come first: it computes m_timeStep for the updates below and clears the last frame's
    // mouse motion.
    cInputSystem::Refresh();
    // Worked out anew each frame, since the threshold is bound to a console variable; 0.18 gives
    // 180 axis units.
    m_deadZone = static_cast<int>(m_joyThreshold * kDeadZoneScale);
    for (int slot = 0; slot < KEY_JOY_COUNT; ++slot)
    {
        if (m_controllers[slot] && !m_controllers[slot]->Update(m_timeStep))
        {
            cDebugSystem::SendToLog(kInputChannel, "Pad #%i disconnected\n", slot);
            m_controllers[slot].reset();
        }
    }
    if (m_keyboard && !m_keyboard->Update(m_timeStep)) m_keyboard.reset();
    if (m_mouse && !m_mouse->Update(m_timeStep)) m_mouse.reset();
    Update();
    return 1;
}

int cDirectInputSystem::LoadFFScript(const char*)
{
    return 1;
}

void cDirectInputSystem::UnLoadFFScripts() {}

int cDirectInputSystem::FFPlay(int, const char*)
{
    return 1;
}

int cDirectInputSystem::FFStop(int)
{
    return 1;
}

int cDirectInputSystem::SetForceParams(int controller, const tForceParams& params)
{
    // Numbers start at 1 here, so controller 3 is slot 2, while GetDeviceName and
    // IsControllerPresent take the slot itself. An empty slot or a number out of range is ignored
    // and still returns 1.
    const int slot = controller - 1;
    if (slot >= 0 && slot < KEY_JOY_COUNT && m_controllers[slot]) m_controllers[slot]->ApplyForce(params);
    return 1;
}

const char* cDirectInputSystem::GetDeviceName(int controller)
{
    return IsControllerPresent(controller) ? m_controllers[controller]->GetName() : nullptr;
}

int cDirectInputSystem::IsControllerPresent(int controller)
{
    return controller >= 0 && controller < KEY_JOY_COUNT && m_controllers[controller] ? 1 : 0;
}
