// The DirectInput object: controller enumeration and device creation.
#include "input/event_router.h"

#include <cstdio>

namespace platform
{
namespace
{
// The type sits in the low byte and the subtype in the byte above it; the shift binds tighter than
// the or. Types without a case of their own are reported as a standard joystick.
uint32_t DeviceType(SDL_JoystickType type)
{
    switch (type)
    {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
        return DI8DEVTYPE_GAMEPAD | DI8DEVTYPE_STANDARD_SUBTYPE << 8;
    case SDL_JOYSTICK_TYPE_WHEEL:
        return DI8DEVTYPE_DRIVING | DI8DEVTYPEDRIVING_LIMITED << 8;
    default:
        return DI8DEVTYPE_JOYSTICK | DI8DEVTYPE_STANDARD_SUBTYPE << 8;
    }
}

// SDL's device indices shift as controllers come and go, while an instance id stays with one
// connection. The id is therefore turned into an index just before opening.
int FindDeviceIndex(SDL_JoystickID id)
{
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == id) return index;
    return -1;
}
} // namespace

cDirectInput::cDirectInput() : m_router(std::make_shared<cEventRouter>()) {}

cDirectInput::~cDirectInput() = default;

tResult cDirectInput::Create(uint32_t version, std::unique_ptr<cDirectInput>& object)
{
    // Emptied first, so the caller holds no old object after a failure.
    object.reset();
    if (version != DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    std::unique_ptr<cDirectInput> created(new cDirectInput);
    if (!created->m_router->Ok()) return DIERR_GENERIC;
    object = std::move(created);
    return DI_OK;
}

tResult cDirectInput::EnumControllers(const std::function<bool(const tDeviceInstance&)>& visit)
{
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
    {
        tDeviceInstance instance{tDeviceKind::Controller, SDL_JoystickGetDeviceInstanceID(index),
                                 DeviceType(SDL_JoystickGetDeviceType(index)), ""};
        const char* name = SDL_JoystickNameForIndex(index);
        // SDL may have no name for a controller, which gives an empty one; a long name is cut to
        // fit.
        std::snprintf(instance.productName, sizeof instance.productName, "%s", name ? name : "");
        // A visitor that returns false ends the enumeration early, and the result is still DI_OK.
        if (!visit(instance)) break;
    }
    return DI_OK;
}

tResult cDirectInput::CreateDevice(const tDeviceInstance& instance, std::unique_ptr<cInputDevice>& device)
{
    device.reset();
    SDL_Joystick* joystick = nullptr;
    if (instance.kind == tDeviceKind::Controller)
    {
        const int index = FindDeviceIndex(instance.id);
        // The controller was unplugged since it was enumerated, or plugged in again under a new
        // id.
        if (index < 0) return DIERR_DEVICENOTREG;
        joystick = SDL_JoystickOpen(index);
        if (!joystick) return DIERR_GENERIC;
    }
    // For kinds other than Controller, joystick is still null here.
    device = std::make_unique<cInputDevice>(m_router, instance, joystick);
    return DI_OK;
}
} // namespace platform
