// Stand-in for DirectInput 8 over SDL2: the system keyboard, the system mouse and attached game
// controllers as devices with buffered data (scan codes, relative mouse motion with wheel and
// buttons, absolute controller axes 0 ... 65535, hats in hundredths of degrees with -1 centred,
// 32 buttons), device state, loss and re-acquisition, unplugging, and force-feedback effects on
// SDL haptics. Results are DirectInput's result codes. Devices see SDL's events as they are
// queued, so they need no message loop of their own; game thread only, except that events may be
// queued from any thread.
#pragma once

#include "quorblet/window_types.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform
{
using tResult = int32_t;

constexpr tResult MakeError(uint32_t code)
{
    return static_cast<tResult>(code);
}

// The result codes the stand-in reports.
constexpr tResult DI_OK = 0;
constexpr tResult DI_BUFFEROVERFLOW = 1; // also "no effect": the call changed nothing
constexpr tResult DIERR_UNSUPPORTED = MakeError(0x80004001);
constexpr tResult DIERR_DEVICENOTREG = MakeError(0x80040154);
constexpr tResult DIERR_UNPLUGGED = MakeError(0x80040209);
constexpr tResult DIERR_NOTACQUIRED = MakeError(0x8007000C);
constexpr tResult DIERR_INPUTLOST = MakeError(0x8007001E);
constexpr tResult DIERR_INVALIDPARAM = MakeError(0x80070057);
constexpr tResult DIERR_ACQUIRED = MakeError(0x800700AA);
constexpr tResult DIERR_OLDDIRECTINPUTVERSION = MakeError(0x8007047E);
constexpr tResult DIERR_GENERIC = MakeError(0x80004005);

inline bool Succeeded(tResult result)
{
    return result >= 0;
}

constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;

// Data formats a device can be given; each fixes the layout of its offsets below.
enum class tDataFormat
{
    Keyboard, // 256 bytes: offset = scan code
    Mouse2,   // 20 bytes: x, y, wheel, eight buttons
    Joystick, // 80 bytes: six axes, two sliders, four hats, 32 buttons
};

// Buffered-data offsets.
enum : uint32_t
{
    DIMOFS_X = 0,
    DIMOFS_Y = 4,
    DIMOFS_Z = 8,
    DIMOFS_BUTTON0 = 12, // ... 19
    DIJOFS_X = 0,        // X, Y, Z, RotX, RotY, RotZ every 4 bytes
    DIJOFS_SLIDER0 = 24, // two sliders
    DIJOFS_POV0 = 32,    // four hats
    DIJOFS_BUTTON0 = 48, // 32 buttons, one byte each
};

// Cooperative levels.
enum : uint32_t
{
    DISCL_EXCLUSIVE = 1,
    DISCL_NONEXCLUSIVE = 2,
    DISCL_FOREGROUND = 4,
    DISCL_BACKGROUND = 8,
};

// Device types (low byte) and subtypes (second byte) of tDeviceInstance::devType.
enum : uint32_t
{
    DI8DEVTYPE_JOYSTICK = 0x14,
    DI8DEVTYPE_GAMEPAD = 0x15,
    DI8DEVTYPE_DRIVING = 0x16,
    DI8DEVTYPE_STANDARD_SUBTYPE = 2,
    DI8DEVTYPEDRIVING_LIMITED = 1,
};

// tDeviceCaps::flags.
enum : uint32_t
{
    DIDC_ATTACHED = 0x1,
    DIDC_POLLEDDEVICE = 0x2,
    DIDC_FORCEFEEDBACK = 0x100,
};

constexpr uint32_t INFINITE_DURATION = 0xFFFFFFFF;
constexpr uint32_t FULL_SCALE = 10000; // effect magnitudes, coefficients and gains

// One buffered event: where in the data format it happened, its value, when (ms) and in which order.
struct tDeviceObjectData
{
    uint32_t offset;
    uint32_t data;
    uint32_t timeStamp;
    uint32_t sequence;
};

struct tMouseState2
{
    int32_t x;
    int32_t y;
    int32_t z;
    uint8_t buttons[8]; // bit 7 set while held
};

enum class tDeviceKind
{
    Keyboard,
    Mouse,
    Controller,
};

struct tDeviceInstance
{
    tDeviceKind kind;
    int32_t id; // the controller's SDL instance id; unused for the keyboard and the mouse
    uint32_t devType;
    char productName[260];
};

constexpr tDeviceInstance kSystemKeyboard{tDeviceKind::Keyboard, -1, 0, "Keyboard"};
constexpr tDeviceInstance kSystemMouse{tDeviceKind::Mouse, -1, 0, "Mouse"};

struct tDeviceCaps
{
    uint32_t flags;
    uint32_t axes;
    uint32_t buttons;
    uint32_t povs;
};

enum class tObjectKind
{
    XAxis,
    YAxis,
    ZAxis,
    RxAxis,
    RyAxis,
    RzAxis,
    Slider,
    Button,
    Pov,
};

struct tDeviceObject
{
    tObjectKind kind;
    int instance; // n-th slider, button or hat
};

enum class tEffectKind
{
    ConstantForce,
    RampForce,
    Square,
    Sine,
    Triangle,
    SawtoothUp,
    SawtoothDown,
    Spring,
};

// Settings of one effect on the X axis, cartesian direction 0, no trigger button, no envelope.
struct tEffectParams
{
    uint32_t duration; // microseconds, or INFINITE_DURATION
    uint32_t gain;     // 0 ... FULL_SCALE
    struct
    {
        int32_t offset;
        int32_t positiveCoefficient;
        int32_t negativeCoefficient;
        uint32_t positiveSaturation;
        uint32_t negativeSaturation;
        int32_t deadBand;
    } condition;
    struct
    {
        uint32_t magnitude;
        int32_t offset;
        uint32_t phase;
        uint32_t period; // microseconds
    } periodic;
};

// A downloaded effect; releasing it stops it and frees it on the device.
class cForceEffect
{
public:
    virtual ~cForceEffect() = default;
    virtual tResult SetParameters(const tEffectParams& params) = 0;
    virtual tResult Start() = 0;
};

// What force-feedback code needs of a device: the kinds of effect it has, and effects made on it.
class iEffectTarget
{
public:
    virtual ~iEffectTarget() = default;
    virtual tResult EnumEffects(const std::function<void(tEffectKind)>& visit) = 0;
    virtual tResult CreateEffect(tEffectKind kind, const tEffectParams& params,
                                 std::unique_ptr<cForceEffect>& effect) = 0;
};

class cEventRouter;
struct tDeviceBuffer;

// One device. Configure it (format, cooperative level, buffer size), then acquire it and read its
// buffered data each frame. Data arrives only while it is acquired; a foreground device loses its
// input when the application's window loses the focus and must be acquired again.
class cInputDevice : public iEffectTarget
{
public:
    cInputDevice(const std::shared_ptr<cEventRouter>& router, const tDeviceInstance& instance,
                 void* joystick);
    ~cInputDevice() override;
    cInputDevice(const cInputDevice&) = delete;
    cInputDevice& operator=(const cInputDevice&) = delete;

    tResult SetDataFormat(tDataFormat format);
    tResult SetCooperativeLevel(tWindowHandle window, uint32_t flags);
    tResult SetBufferSize(uint32_t entries);
    tResult Acquire();
    tResult Unacquire();
    // Reads up to count entries, oldest first; count becomes the number read.
    tResult GetDeviceData(tDeviceObjectData* data, uint32_t& count);
    tResult GetMouseState(tMouseState2& state);
    tResult Poll();
    tResult GetCapabilities(tDeviceCaps& caps);
    tResult GetDeviceInfo(tDeviceInstance& info);
    tResult EnumObjects(const std::function<void(const tDeviceObject&)>& visit);
    tResult EnumEffects(const std::function<void(tEffectKind)>& visit) override;
    tResult SetAutoCenter(bool on);
    tResult CreateEffect(tEffectKind kind, const tEffectParams& params,
                         std::unique_ptr<cForceEffect>& effect) override;

private:
    std::shared_ptr<cEventRouter> m_router;
    tDeviceInstance m_instance;
    std::unique_ptr<tDeviceBuffer> m_buffer;
    void* m_joystick; // SDL_Joystick
    void* m_haptic;   // SDL_Haptic, when the controller has force feedback
    bool m_formatSet;
};

// The DirectInput object: enumerates controllers and creates devices.
class cDirectInput
{
public:
    // DirectInput8Create: fails for a version other than DIRECTINPUT_VERSION or without SDL input.
    static tResult Create(uint32_t version, std::unique_ptr<cDirectInput>& object);
    ~cDirectInput();
    cDirectInput(const cDirectInput&) = delete;
    cDirectInput& operator=(const cDirectInput&) = delete;

    // Visits every attached game controller until the visitor returns false.
    tResult EnumControllers(const std::function<bool(const tDeviceInstance&)>& visit);
    tResult CreateDevice(const tDeviceInstance& instance, std::unique_ptr<cInputDevice>& device);

private:
    cDirectInput();
    std::shared_ptr<cEventRouter> m_router;
};

// The DirectInput keyboard scan code of an SDL scancode; 0 when the keyboard has no such key.
uint8_t ScanCodeFromSdl(int sdlScancode);
} // namespace platform
