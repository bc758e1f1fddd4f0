/*
 * Runs the sample one frame per MainLoop call: input is refreshed first, then the console and
 * input script act on it, then drawing, sound and network follow. Escape, a closed window, a
 * network refresh that returns false and a finished camera path all just set m_closeRequested.
 * MainLoop reads that flag at its end, so the frame in progress is completed before the loop is
 * told to stop.
 */
#include "sample_application.h"

#include "sample_camera_path.h"
#include "sample_input_script.h"
#include "sample_net.h"
#include "sample_render.h"
#include "sample_sound.h"
#include "sample_subsystem_times.h"

#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/input.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int kAppChannel = 4;
constexpr int kEscape = 1;
constexpr auto kFrameTime = std::chrono::milliseconds(16);

const char* EventName(int event)
{
    switch (event)
    {
    case KEY_PRESSED:
        return "pressed";
    case KEY_RELEASED:
        return "released";
    case KEY_DOUBLE_CLICK:
        return "double click";
    case KEY_REPEAT:
        return "repeat";
    default:
        return "?";
    }
}
} // namespace

int cSampleApplication::MainLoop()
{
    const auto frameStart = std::chrono::steady_clock::now();
    ++m_frames;
    if (m_cameraPath) m_cameraPath->BeforeFrame();
    input->Refresh();
    LogControllers();
    // The console's keys first: while its view is open it takes the key queue, a key a frame.
    if (console) console->Update();
    if (m_inputScript) m_inputScript->Apply();
    // Skipped while the console view is open, because LogKeyEvents empties the key queue the
    // console reads from.
    if (!console || !console->Opened()) LogKeyEvents();
    if (m_renderer) m_renderer->Frame(std::chrono::duration<float>(kFrameTime).count());
    {
        const cSubsystemTimer timer(eSubsystem::SOUND);
        RefreshSampleSound();
    }
    // Renderer and network get the fixed step of 0.016 seconds, not the time measured.
    if (!RefreshSampleNet(std::chrono::duration<float>(kFrameTime).count())) m_closeRequested = true;
    // Taken before AfterFrame, so the frame in which the path ends still counts as timed and skips
    // the sleep.
    const bool timed = m_cameraPath && m_cameraPath->Running();
    if (timed && m_cameraPath->AfterFrame()) m_closeRequested = true;
    // Keep to about sixty frames a second (a frame's own work counts toward it), except while
    // frames are timed.
    if (!timed) std::this_thread::sleep_until(frameStart + kFrameTime);
    // With a limit of 120 the 120th call returns 0, after its frame was run in full.
    if (m_closeRequested || (m_frameLimit > 0 && m_frames >= m_frameLimit)) return 0;
    return 1;
}

long cSampleApplication::OnClose()
{
    cDebugSystem::SendToLog(kAppChannel, "Window closed\n");
    m_closeRequested = true;
    return 0;
}

void cSampleApplication::LogKeyEvents()
{
    int code = 0, event = 0;
    while (input->KeyHit())
    {
        const int shifted = input->GetShifted();
        input->GetKey(code, event);
        cDebugSystem::SendToLog(kAppChannel, "key %d '%s' %s%s\n", code, input->GetKeyName(code),
                                EventName(event), shifted ? " (shift)" : "");
        if (code == kEscape && event == KEY_PRESSED) m_closeRequested = true;
    }
}

// Reports controllers as they appear and go away.
void cSampleApplication::LogControllers()
{
    for (int slot = 0; slot < 4; ++slot)
    {
        const char* name = input->GetDeviceName(slot);
        // Compares pointers, not text: a different address in the slot is reported as a new
        // controller, and null as one gone.
        if (name == m_controllerNames[slot]) continue;
        if (name)
            cDebugSystem::SendToLog(kAppChannel, "controller %d: %s\n", slot + 1, name);
        else
            cDebugSystem::SendToLog(kAppChannel, "controller %d gone\n", slot + 1);
        m_controllerNames[slot] = name;
    }
}
