// cInputSystem: key state, the event queue with double click and auto-repeat, time, the cursor
// and axis values.
#include "quorblet/clock.h"
#include "quorblet/debug_system.h"
#include "quorblet/input.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kInitialQueueCapacity = 16;
constexpr int kQueueCapacity = 64;
// The queue is a ring that keeps one slot free to tell full from empty, so 64 slots hold 63
// events.
constexpr int kMaxWaitingEvents = 63;
constexpr float kMaxStep = 0.1f;
constexpr float kNegativeStep = 0.01f;
constexpr float kAllAvailableTime = 2.0f;
constexpr float kAnalogScale = 0.003921569f; // 1 / 255
constexpr float kAxisScale = 0.001f;         // axis values run from -1000 to 1000
constexpr int kWheelMotion = 2;

bool IsShift(int code)
{
    return code == KEY_SHIFT_LEFT || code == KEY_SHIFT_RIGHT;
}

// Splits a motion into its whole part, carrying the fraction to the next frame.
int TakeWhole(float motion, float& carry)
{
    // Slow motion is not lost: 2.7 yields 2 and carries 0.7, and the next 2.7 becomes 3.4,
    // yielding 3. Truncation goes toward zero, so -2.7 yields -2 and carries -0.7.
    const float whole = std::trunc(motion);
    carry = motion - whole;
    return static_cast<int>(whole);
}
} // namespace

cInputSystem::cInputSystem()
    : m_keyNames(nullptr), m_queueCapacity(0), m_queueRead(0), m_queueWrite(0), m_time(0.0f),
      m_accumulatedTime(0.0f), m_timeStep(0.0f), m_mode(0), m_shift(0), m_bButtonsSwapped(0),
      m_bYAxisSwapped(0), m_mouseSpeed(1.0f), m_mouseAcceleration(1.1f), m_joyThreshold(0.18f),
      m_doubleClickTime(0.25f), m_keyWait(0.25f), m_keyRepeat(0.03f), m_lastKey(0), m_lastEvent(KEY_RELEASED),
      m_lastEventTime(0.0f), m_clipXMin(0), m_clipXMax(1024), m_clipYMin(0), m_clipYMax(768), m_carryX(0.0f),
      m_carryY(0.0f)
{
    ResizeQueue(kInitialQueueCapacity);
    std::fill(std::begin(m_keySettings), std::end(m_keySettings), static_cast<int>(SETTING_REPEAT));
    for (int i = 0; i < KEY_JOY_AXIS_COUNT * 2; ++i)
        m_axisSigns[i] = i % 2 ? 1 : -1;
}

cInputSystem::~cInputSystem() = default;

int cInputSystem::Init(tWindowHandle, tInstanceHandle)
{
    m_pClock = std::make_unique<cClock>();
    m_pClock->Reset();
    InitKeyTables();
    // Runs before the swap calls below, so that they see values given in the console.
    RegisterSettings();
    SwapButtons(AreButtonsSwapped());
    SwapYAxe(IsYAxisSwapped());
    ResizeQueue(kQueueCapacity);
    return 1;
}

void cInputSystem::Done()
{
    RemoveSettings();
}

int cInputSystem::Acquire()
{
    // Refresh is virtual and may queue events from the devices; emptying the buffer afterwards
    // drops whatever piled up before input was acquired.
    const int refreshed = Refresh();
    EmptyBuffer();
    return refreshed ? 1 : 0;
}

int cInputSystem::UnAcquire()
{
    return 0;
}

// A mode other than 0 turns on the event queue; in mode 0 only the key state is kept. Switching
// drops waiting events and treats all keys as up.
int cInputSystem::SetMode(int mode)
{
    m_mode = mode;
    EmptyBuffer();
    std::fill(std::begin(m_keyValues), std::end(m_keyValues), 0);
    return 1;
}

int cInputSystem::GetMode()
{
    return m_mode;
}

int cInputSystem::Refresh()
{
    ++m_nFrames;
    // Without a clock, before Init, time stands still and the step is 0.
    const float now = m_pClock ? m_pClock->Time() : m_time;
    m_timeStep = now - m_time;
    if (m_timeStep < 0.0f) m_timeStep = kNegativeStep;
    // A stall of 3 seconds counts as only 0.1, so one long frame cannot use up the period in which
    // all devices count as available.
    m_accumulatedTime += std::min(m_timeStep, kMaxStep);
    m_time = now;

    m_deviceMotion[INPUT_DEVICE_MOUSE][0] = 0;
    m_deviceMotion[INPUT_DEVICE_MOUSE][1] = 0;
    m_deviceMotion[INPUT_DEVICE_MOUSE][kWheelMotion] = 0;

    if (m_mode && (m_keySettings[m_lastKey] & SETTING_REPEAT))
    {
        // PutKey renews m_lastEventTime for repeats too, so the longer wait applies once and the
        // shorter interval afterwards. With 0.25 and 0.03, a key pressed at 1.00 first repeats in
        // the frame at or after 1.25, then at least 0.03 later each time. One Refresh adds at most
        // one repeat.
        const float held = now - m_lastEventTime;
        if ((m_lastEvent == KEY_PRESSED && held >= m_keyWait) ||
            (m_lastEvent == KEY_REPEAT && held >= m_keyRepeat))
            PutKey(m_lastKey, KEY_REPEAT);
    }
    if (m_accumulatedTime > kAllAvailableTime) m_bAllAvailable = 0;
    return 1;
}

float cInputSystem::GetTime()
{
    return m_time;
}

void cInputSystem::RefreshDevices() {}

int cInputSystem::ButtonCode(int code) const
{
    if (!m_bButtonsSwapped) return code;
    if (code == KEY_MOUSE_BUTTON_1) return KEY_MOUSE_BUTTON_1 + 1;
    if (code == KEY_MOUSE_BUTTON_1 + 1) return KEY_MOUSE_BUTTON_1;
    return code;
}

// Updates the key state first and queues the event second, so the state stays right even when the
// event is dropped. The code is used as an array index without a check.
int cInputSystem::PutKey(int code, int event)
{
    code = ButtonCode(code);

    if (event == KEY_PRESSED)
    {
        m_keyTimes[code] = m_time;
        m_keySettings[code] |= SETTING_PRESSED;
        m_keyValues[code] = 1;
        if (IsShift(code)) m_shift = 1;
        // Measured from the key's last queued event, usually its release: pressed at 1.00,
        // released at 1.05 and pressed again at 1.20 is 0.15, under the default 0.25. An event of
        // another key in between prevents it.
        if (code == m_lastKey && (m_keySettings[code] & SETTING_DOUBLE_CLICK) &&
            m_time - m_lastEventTime < m_doubleClickTime)
            event = KEY_DOUBLE_CLICK;
    }
    else if (event == KEY_RELEASED)
    {
        m_keyTimes[code] = m_time;
        m_keyValues[code] = 0;
        if (IsShift(code)) m_shift = 0;
    }

    if (!m_mode) return 1;
    if (QueuedCount() >= kMaxWaitingEvents)
    {
        m_lastEvent = KEY_RELEASED; // stops auto-repeat
        return 1;
    }
    const int next = (m_queueWrite + 1) % m_queueCapacity;
    // Matters for the first queue of 16, which is full at 15 events and never reaches the limit
    // above.
    if (next == m_queueRead)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_INPUT, "Queue full. Values will be lost\n");
        return 1;
    }
    m_lastKey = code;
    m_lastEvent = event;
    m_lastEventTime = m_time;
    // The shift state is stored with the event, so a late reader still gets the state from when
    // the key was hit.
    m_queue[m_queueWrite] = {code, event, m_shift};
    m_queueWrite = next;
    return 1;
}

int cInputSystem::PressKey(int code, int value)
{
    // Turns a level into events: 0 to 128 queues a press, 128 to 200 only changes the value, 200
    // to 0 queues a release.
    if (m_keyValues[code] == 0 && value > 0) PutKey(code, KEY_PRESSED);
    if (m_keyValues[code] != 0 && value == 0) PutKey(code, KEY_RELEASED);
    // PutKey has stored a plain 1 or 0; this puts the analog value back.
    m_keyValues[code] = value;
    return 1;
}

int cInputSystem::KeyHit()
{
    return QueuedCount();
}

int cInputSystem::GetKey(int& code, int& event)
{
    if (m_queueRead == m_queueWrite) return 0;
    code = m_queue[m_queueRead].code;
    event = m_queue[m_queueRead].event;
    m_queueRead = (m_queueRead + 1) % m_queueCapacity;
    return 1;
}

int cInputSystem::GetShifted()
{
    // Looks at the event that GetKey would return next, so it has to be called before GetKey
    // removes it.
    return m_queueRead == m_queueWrite ? 0 : m_queue[m_queueRead].shifted;
}

void cInputSystem::EmptyBuffer()
{
    m_queueRead = 0;
    m_queueWrite = 0;
}

float cInputSystem::GetAxeVal(int code)
{
    if (code >= KEY_JOY_BASE && code < KEY_CODE_COUNT)
    {
        // Each controller has a block of KEY_JOY_CODES codes, so the remainder is the place within
        // the block and the quotient the controller.
        const int offset = (code - KEY_JOY_BASE) % KEY_JOY_CODES;
        if (offset >= KEY_JOY_HAT_OFFSET) return -1.0f;
        if (offset >= KEY_JOY_AXIS_OFFSET)
        {
            const int controller = (code - KEY_JOY_BASE) / KEY_JOY_CODES;
            const int sign = m_axisSigns[offset - KEY_JOY_AXIS_OFFSET];
            const int value =
                m_deviceState[INPUT_DEVICE_JOY_1 + controller][(offset - KEY_JOY_AXIS_OFFSET) / 2];
            // A raw 500 gives 0.5 for the positive code and 0 for the negative one.
            if (sign > 0 && value >= 0) return value * kAxisScale;
            if (sign < 0 && value <= 0) return -value * kAxisScale;
            return 0.0f;
        }
    }
    if (code >= KEY_MOUSE_X_PLUS && code <= KEY_WHEEL_DOWN)
    {
        // The codes come in plus and minus pairs, and halving the offset gives x, y or wheel. With
        // a motion of -7 the minus code returns 7, while the plus code falls through to its key
        // value.
        const int motion = m_deviceMotion[INPUT_DEVICE_MOUSE][(code - KEY_MOUSE_X_PLUS) / 2];
        const bool plus = (code - KEY_MOUSE_X_PLUS) % 2 == 0;
        if (plus && motion >= 0) return static_cast<float>(motion);
        if (!plus && motion <= 0) return static_cast<float>(-motion);
    }
    if (code < 0 || code >= KEY_CODE_COUNT) return 0.0f;
    if (m_keyFlags[code] & KEY_FLAG_ANALOG) return m_keyValues[code] * kAnalogScale;
    return m_keyValues[code] ? 1.0f : 0.0f;
}

// The maxima are exclusive: 1024 lets the cursor reach 1023. The limits take effect at the next
// Update.
void cInputSystem::ClipMouse(int xMin, int yMin, int xMax, int yMax)
{
    m_clipXMin = xMin;
    m_clipYMin = yMin;
    m_clipXMax = xMax;
    m_clipYMax = yMax;
}

CALIBRATION_RETURN cInputSystem::ReadCalibration(int, int)
{
    return CALIBRATION_NONE;
}

void cInputSystem::PollDevices() {}

void cInputSystem::SetKeyDoubleClick(int code, int on)
{
    m_keySettings[code] =
        on ? m_keySettings[code] | SETTING_DOUBLE_CLICK : m_keySettings[code] & ~SETTING_DOUBLE_CLICK;
}

void cInputSystem::SetKeyRepeat(int code, int on)
{
    m_keySettings[code] = on ? m_keySettings[code] | SETTING_REPEAT : m_keySettings[code] & ~SETTING_REPEAT;
}

void cInputSystem::SwapButtons(int swap)
{
    m_bButtonsSwapped = swap;
}

void cInputSystem::SwapYAxe(int swap)
{
    m_bYAxisSwapped = swap;
}

int cInputSystem::AreButtonsSwapped()
{
    return m_bButtonsSwapped;
}

int cInputSystem::IsYAxisSwapped()
{
    return m_bYAxisSwapped;
}

const char* cInputSystem::GetDeviceName(int)
{
    return nullptr;
}

void cInputSystem::Update()
{
    int(&motion)[8] = m_deviceMotion[INPUT_DEVICE_MOUSE];
    int(&cursor)[8] = m_deviceState[INPUT_DEVICE_MOUSE];
    const auto curve = [this](int raw, float& carry)
    {
        // The absolute value is needed because pow of a negative base with a fractional exponent
        // is not a number; the sign returns below. With speed 1 and acceleration 1.1, a raw 10
        // becomes about 12.59, so 12 is used and 0.59 carried.
        const float shaped = std::pow(std::fabs(raw * m_mouseSpeed), m_mouseAcceleration);
        return TakeWhole((raw < 0 ? -shaped : shaped) + carry, carry);
    };
    motion[0] = curve(motion[0], m_carryX);
    motion[1] = curve(motion[1], m_carryY);
    cursor[0] += motion[0];
    cursor[1] += motion[1];
    cursor[kWheelMotion] += motion[kWheelMotion];
    // The inner max keeps the upper limit from falling below the lower one, for which clamp is
    // undefined.
    cursor[0] = std::clamp(cursor[0], m_clipXMin, std::max(m_clipXMin, m_clipXMax - 1));
    cursor[1] = std::clamp(cursor[1], m_clipYMin, std::max(m_clipYMin, m_clipYMax - 1));
    // Done after the cursor has moved, so the swap turns only the reported motion and not the
    // cursor.
    if (m_bYAxisSwapped) motion[1] = -motion[1];
}

void cInputSystem::ResizeQueue(int capacity)
{
    // Waiting events are discarded, so both indices restart at 0.
    m_queue = std::make_unique<tKeyEvent[]>(static_cast<size_t>(capacity));
    m_queueCapacity = capacity;
    m_queueRead = 0;
    m_queueWrite = 0;
}

int cInputSystem::QueuedCount() const
{
    // Adding the capacity keeps the difference from going negative after a wrap: write 3, read 60
    // and capacity 64 give 7.
    return (m_queueWrite - m_queueRead + m_queueCapacity) % m_queueCapacity;
}
