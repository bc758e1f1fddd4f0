// The input interface: one state table over the keyboard, the mouse and four game controllers,
// a queue of key events, a mouse cursor and axis values. The game and the engine reach it through
// the global `input`, created by InputInit; the game calls Refresh once per frame, then reads.
// Game thread only.
#pragma once

#include "quorblet/window_types.h"

#include <cstdint>
#include <memory>

// Key codes: keyboard scan codes, mouse buttons, mouse motion as keys, then four controllers.
enum
{
    KEY_CODE_COUNT = 494,
    KEY_KEYBOARD_COUNT = 256,
    KEY_MOUSE_BUTTON_1 = 256, // ... 263 for button 8
    KEY_MOUSE_BUTTON_COUNT = 8,
    KEY_MOUSE_X_PLUS = 264,
    KEY_MOUSE_X_MINUS = 265,
    KEY_MOUSE_Y_PLUS = 266,
    KEY_MOUSE_Y_MINUS = 267,
    KEY_WHEEL_UP = 268,
    KEY_WHEEL_DOWN = 269,
    KEY_JOY_BASE = 270, // controller n starts at KEY_JOY_BASE + n * KEY_JOY_CODES
    KEY_JOY_CODES = 56,
    KEY_JOY_COUNT = 4,
    KEY_JOY_BUTTON_COUNT = 32, // offsets 0 ... 31
    KEY_JOY_AXIS_OFFSET = 32,  // offsets 32 ... 47: X, Y, Z, RotX, RotY, RotZ, slider 1, 2; minus then plus
    KEY_JOY_AXIS_COUNT = 8,
    KEY_JOY_HAT_OFFSET = 48, // offsets 48 ... 55: 0, 45 ... 315 degrees
    KEY_JOY_HAT_COUNT = 8,
    KEY_SHIFT_LEFT = 42,
    KEY_SHIFT_RIGHT = 54,
};

// Key events in the queue.
enum
{
    KEY_PRESSED = 1,
    KEY_RELEASED = 2,
    KEY_DOUBLE_CLICK = 3,
    KEY_REPEAT = 4,
};

// Bits of cInput::m_keyFlags.
enum
{
    KEY_FLAG_PRESENT = 1, // the code exists on an attached device
    KEY_FLAG_ANALOG = 2,  // the value is analog, read as value / 255
};

// Devices of the state blocks and device flags: 0 the mouse, 1 ... 4 the controllers.
enum
{
    INPUT_DEVICE_COUNT = 5,
    INPUT_DEVICE_MOUSE = 0,
    INPUT_DEVICE_JOY_1 = 1,
    DEVICE_FLAG_PRESENT = 1,
    DEVICE_FLAG_GAMEPAD_FORCE = 2,
    DEVICE_FLAG_DRIVING_FORCE = 4,
    DEVICE_FLAG_DRIVING = 8,
};

// One record of a key name table: the character without and with shift, and the name.
struct tKeyInfo
{
    unsigned char normal;
    unsigned char shifted;
    const char* name;
};

// Force feedback of one controller: a spring condition (offset, negative and positive
// coefficient, dead band; 1 = full scale) and four periodic effects.
struct tForceParams
{
    enum
    {
        PERIODIC_NONE = 0,
        PERIODIC_SQUARE = 1,
        PERIODIC_SINE = 2,
        PERIODIC_TRIANGLE = 3,
        PERIODIC_SAWTOOTH_UP = 4,
        PERIODIC_SAWTOOTH_DOWN = 5,
    };
    struct tPeriodic
    {
        int32_t type;
        float frequency; // Hz
        float magnitude; // 1 = full scale
        int32_t reserved;
    };

    float spring[4];
    tPeriodic periodic[4];
};

enum CALIBRATION_RETURN : int
{
    CALIBRATION_NONE = 0,
};

// The interface; every operation here answers 0 or null or does nothing.
class cInput
{
public:
    cInput();
    virtual ~cInput();

    virtual int Init(tWindowHandle window, tInstanceHandle instance);
    virtual void Done();
    virtual int Acquire();
    virtual int UnAcquire();
    virtual int SetMode(int mode);
    virtual int GetMode();
    virtual int Refresh();
    virtual float GetTime();
    virtual void RefreshDevices();
    virtual float GetAxeVal(int code);
    virtual int GetShifted();
    virtual int GetKey(int& code, int& event);
    virtual int PutKey(int code, int event);
    virtual int PressKey(int code, int value);
    virtual int KeyHit();
    virtual void EmptyBuffer();
    virtual const char* GetKeyName(int code);
    virtual int Scan2ASCII(int code, int shifted);
    virtual void ClipMouse(int xMin, int yMin, int xMax, int yMax);
    virtual int LoadFFScript(const char* name);
    virtual void UnLoadFFScripts();
    virtual int FFPlay(int controller, const char* name);
    virtual int FFStop(int controller);
    virtual int SetForceParams(int controller, const tForceParams& params);
    virtual CALIBRATION_RETURN ReadCalibration(int controller, int axis);
    virtual void PollDevices();
    virtual void SetKeyDoubleClick(int code, int on);
    virtual void SetKeyRepeat(int code, int on);
    virtual void SwapButtons(int swap);
    virtual void SwapYAxe(int swap);
    virtual void SetCustomKeyNames(const tKeyInfo* table);
    virtual const char* GetDeviceName(int controller);

    int GetFrames() const { return m_nFrames; }
    // 1 when the device (INPUT_DEVICE_*) is present, or during the first two seconds.
    int IsAvailable(int device) const;

    int m_nFrames;
    int m_bAllAvailable;
    // Block 0: cursor x, cursor y, wheel position; blocks 1 ... 4: the controllers' eight axes
    // (-1000 ... 1000).
    int m_deviceState[INPUT_DEVICE_COUNT][8];
    // Block 0: the mouse's x, y and wheel motion of the current frame.
    int m_deviceMotion[INPUT_DEVICE_COUNT][8];
    int m_deviceFlags[INPUT_DEVICE_COUNT];
    // The key-state table: 0 up, 1 a held digital key, up to 255 for analog inputs. Read it
    // directly: nonzero is held.
    int m_keyValues[KEY_CODE_COUNT];
    float m_keyTimes[KEY_CODE_COUNT]; // last press or release, -1 when never
    int m_keyFlags[KEY_CODE_COUNT];   // KEY_FLAG_*
};

class cClock;

// The shared implementation of the input systems: key state, the event queue (press, release,
// double click, auto-repeat), the cursor, axis values, key names and the "input_" settings.
// Devices feed it through PutKey and PressKey. Not copyable: it owns its clock and queue.
class cInputSystem : public cInput
{
public:
    cInputSystem();
    ~cInputSystem() override;
    cInputSystem(const cInputSystem&) = delete;
    cInputSystem& operator=(const cInputSystem&) = delete;

    int Init(tWindowHandle window, tInstanceHandle instance) override;
    void Done() override;
    int Acquire() override;
    int UnAcquire() override;
    int SetMode(int mode) override;
    int GetMode() override;
    int Refresh() override;
    float GetTime() override;
    void RefreshDevices() override;
    float GetAxeVal(int code) override;
    int GetShifted() override;
    int GetKey(int& code, int& event) override;
    int PutKey(int code, int event) override;
    int PressKey(int code, int value) override;
    int KeyHit() override;
    void EmptyBuffer() override;
    const char* GetKeyName(int code) override;
    int Scan2ASCII(int code, int shifted) override;
    void ClipMouse(int xMin, int yMin, int xMax, int yMax) override;
    CALIBRATION_RETURN ReadCalibration(int controller, int axis) override;
    void PollDevices() override;
    void SetKeyDoubleClick(int code, int on) override;
    void SetKeyRepeat(int code, int on) override;
    void SwapButtons(int swap) override;
    void SwapYAxe(int swap) override;
    void SetCustomKeyNames(const tKeyInfo* table) override;
    const char* GetDeviceName(int controller) override;
    virtual void InitKeyTables();
    virtual int AreButtonsSwapped();
    virtual int IsYAxisSwapped();
    // The code a device's mouse button reports: the first two exchanged while swapped. A release
    // sent with the device's code releases the code its press set.
    int ButtonCode(int code) const;

    void Invalidate(int) {}

protected:
    // Applies the frame's raw mouse motion to the cursor through the speed and acceleration curve.
    void Update();

    enum
    {
        SETTING_PRESSED = 1,
        SETTING_DOUBLE_CLICK = 2,
        SETTING_REPEAT = 4,
    };

    struct tKeyEvent
    {
        int code;
        int event;
        int shifted;
    };

    const tKeyInfo* m_keyNames;
    std::unique_ptr<tKeyEvent[]> m_queue;
    int m_queueCapacity;
    int m_queueRead;
    int m_queueWrite;
    int m_keySettings[KEY_CODE_COUNT];
    int m_axisSigns[KEY_JOY_AXIS_COUNT * 2];
    std::unique_ptr<cClock> m_pClock;
    float m_time;
    float m_accumulatedTime;
    float m_timeStep;
    int m_mode;
    int m_shift;
    int m_bButtonsSwapped;
    int m_bYAxisSwapped;
    float m_mouseSpeed;
    float m_mouseAcceleration;
    float m_joyThreshold;
    float m_doubleClickTime;
    float m_keyWait;
    float m_keyRepeat;
    int m_lastKey;
    int m_lastEvent;
    float m_lastEventTime;
    int m_clipXMin;
    int m_clipXMax;
    int m_clipYMin;
    int m_clipYMax;
    float m_carryX;
    float m_carryY;

private:
    void ResizeQueue(int capacity);
    int QueuedCount() const;
    void RegisterSettings();
    void RemoveSettings();
};

extern cInput* input;

// Creates `input`: the null system when "input_use" is 0 or there is no window, else the
// DirectInput system; a failed Init is fatal. Sets the mode and puts InputDone on the shutdown
// list. Call after InitConsole and cApplication::Init.
void InputInit(tWindowHandle window, tInstanceHandle instance, int mode);
void InputDone();
