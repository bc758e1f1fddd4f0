/*
 * Plays a queue of timed input steps. The console commands only check their text and append to
 * m_steps; Apply, called once a frame, takes steps from the front, runs those that are commands,
 * and hands the keys of the first timed one to HoldOnly. HoldOnly compares them with m_held, the
 * keys this class pressed last, and brings the global input state into line.
 */
#include "sample_input_script.h"

#include "sample_arguments.h"

#include "quorblet/console.h"
#include "quorblet/input.h"

#include <algorithm>
#include <cctype>

namespace
{
constexpr int kPressed = 1;
constexpr int kMaxFrames = 100000;
constexpr int kMostPixels = 10000;
// One past the last mouse button's code, where KeyCode's search ends.
constexpr int kNamedCodes = KEY_MOUSE_BUTTON_1 + KEY_MOUSE_BUTTON_COUNT;

// The name without blanks, in lower case: "Mouse 1" is asked for as "mouse1".
std::string Folded(const char* name)
{
    std::string folded;
    for (const char* c = name; *c; ++c)
        if (*c != ' ') folded += char(std::tolower(static_cast<unsigned char>(*c)));
    return folded;
}

// The key code of the name; -1 when no key has it.
int KeyCode(const std::string& name)
{
    if (!input) return -1;
    for (int code = 0; code < kNamedCodes; ++code)
        if (const char* keyName = input->GetKeyName(code); keyName && Folded(keyName) == name) return code;
    return -1;
}
} // namespace

cSampleInputScript::~cSampleInputScript()
{
    Stop();
}

void cSampleInputScript::Start()
{
    if (!console || m_started) return;
    console->AddMemberFunc("hold", this, &cSampleInputScript::Hold);
    console->AddMemberFunc("look", this, &cSampleInputScript::Look);
    console->AddMemberFunc("after", this, &cSampleInputScript::After);
    m_started = true;
}

void cSampleInputScript::Stop()
{
    if (!m_started) return;
    // Lets go first, since clearing the queue alone would leave the current step's keys down.
    HoldOnly({});
    if (console)
        for (const char* command : {"hold", "look", "after"})
            console->RemoveSlot(command);
    m_steps.clear();
    m_started = false;
}

void cSampleInputScript::Hold(const char* keys, const char* frames)
{
    tStep step;
    if (!sample_arguments::ParseInt(frames, 1, kMaxFrames, step.frames))
    {
        console->Print("hold: FRAMES must be a whole number from 1 to %d, not \"%s\"", kMaxFrames, frames);
        return;
    }
    const std::string list = Folded(keys);
    // A lone "-" leaves the step without keys: it waits out its frames with the scripted keys up.
    if (list != "-")
        for (size_t start = 0; start <= list.size();)
        {
            // "w+lshift" is cut at 0 to 1 and 2 to 8; start is then 9, past the size of 8, and the
            // loop ends. When no further "+" follows, find gives npos and min brings it down to
            // the size.
            const size_t end = std::min(list.find('+', start), list.size());
            const int code = KeyCode(list.substr(start, end - start));
            if (code < 0)
            {
                console->Print("hold: no key \"%s\" (keys such as w, lshift, space, mouse1; + between them)",
                               list.substr(start, end - start).c_str());
                // Nothing has been queued yet, so one unknown name drops the whole hold.
                return;
            }
            step.keys.push_back(code);
            start = end + 1;
        }
    m_steps.push_back(step);
}

void cSampleInputScript::Look(const char* dx, const char* dy, const char* frames)
{
    tStep step;
    if (!sample_arguments::ParseInt(dx, -kMostPixels, kMostPixels, step.motion[0]) ||
        !sample_arguments::ParseInt(dy, -kMostPixels, kMostPixels, step.motion[1]))
    {
        console->Print("look: DX and DY must be whole numbers of pixels from %d to %d", -kMostPixels,
                       kMostPixels);
        return;
    }
    if (!sample_arguments::ParseInt(frames, 1, kMaxFrames, step.frames))
    {
        console->Print("look: FRAMES must be a whole number from 1 to %d, not \"%s\"", kMaxFrames, frames);
        return;
    }
    m_steps.push_back(step);
}

void cSampleInputScript::After(const char* command)
{
    if (!command || !*command)
    {
        console->Print("after: no command given");
        return;
    }
    // Each command of the list a step of its own, in order.
    const std::string list = command;
    for (size_t start = 0; start < list.size();)
    {
        const size_t end = std::min(list.find(',', start), list.size());
        tStep step;
        step.command = list.substr(start, end - start);
        // Blank parts, as in "a,,b", queue nothing.
        if (step.command.find_first_not_of(' ') != std::string::npos) m_steps.push_back(step);
        start = end + 1;
    }
}

void cSampleInputScript::HoldOnly(const std::vector<int>& keys)
{
    if (!input) return;
    for (int code : m_held)
        if (std::find(keys.begin(), keys.end(), code) == keys.end())
        {
            input->m_keyValues[code] = 0;
            input->PutKey(code, KEY_RELEASED);
        }
    for (int code : keys)
    {
        // PutKey reports the press once, when the key is new to m_held; the key value is written
        // again at each call.
        if (std::find(m_held.begin(), m_held.end(), code) == m_held.end()) input->PutKey(code, KEY_PRESSED);
        input->m_keyValues[code] = kPressed;
    }
    m_held = keys;
}

void cSampleInputScript::Apply()
{
    // The keys of a finished hold are let go before what comes after it runs.
    if (m_steps.empty() || !m_steps.front().command.empty()) HoldOnly({});
    while (!m_steps.empty() && !m_steps.front().command.empty())
    {
        // Copied and popped before it runs, because the command may itself append steps, or empty
        // the queue through Stop.
        const std::string command = m_steps.front().command;
        m_steps.pop_front();
        if (console) console->RealExec(command.c_str());
    }
    if (m_steps.empty()) return;
    tStep& step = m_steps.front();
    HoldOnly(step.keys);
    // The input system clears the motion at each refresh.
    if (input)
    {
        input->m_deviceMotion[INPUT_DEVICE_MOUSE][0] = step.motion[0];
        input->m_deviceMotion[INPUT_DEVICE_MOUSE][1] = step.motion[1];
    }
    // Counts down in the queue itself: a step of 2 frames is applied in two calls, and the third
    // call lets go or moves on to the next step's keys.
    if (--step.frames == 0) m_steps.pop_front();
}
