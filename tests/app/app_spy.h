// A cApplication that records which handlers ran, and helpers that feed the window SDL events.
#pragma once

#include "quorblet/application.h"

#include "window/window.h"

#include <SDL.h>

#include <functional>
#include <string>

namespace test
{
// Runs the real application handlers and keeps a trace of them, so tests can check which ran and
// in what order. Window events are queued through SDL and reach the handlers once the application
// pumps its messages; each main loop pass goes to a replaceable callback whose result decides
// whether the loop goes on.
class cSpyApplication : public cApplication
{
public:
    std::string trace;
    int frames = 0;
    std::function<int(cSpyApplication&)> frame = [](cSpyApplication&) { return 0; };

    // A test that never called Done must not leave a window whose procedure points at a dead object.
    ~cSpyApplication() override
    {
        // Done has to run here, while the overrides and the trace still exist; in the base
        // destructor, virtual calls would no longer reach this class.
        if (GetHWND()) Done();
    }

    int Active() const { return m_bActive; }
    const tRect& OldClip() const { return m_rcOldClip; }
    void Start(int windowed = 1)
    {
        Init(nullptr, nullptr, nullptr, platform::SW_SHOWNORMAL, windowed, nullptr);
    }

    long OnClose() override { return Note("close", cApplication::OnClose()); }
    long OnDestroy() override { return Note("destroy", cApplication::OnDestroy()); }
    long OnActivate(unsigned short state, int minimized) override
    {
        return Note("activate" + std::to_string(state), cApplication::OnActivate(state, minimized));
    }
    long OnActivateApp(int active) override
    {
        return Note("app" + std::to_string(active), cApplication::OnActivateApp(active));
    }
    long OnSetFocus() override { return Note("focus", cApplication::OnSetFocus()); }
    long OnKillFocus() override { return Note("killfocus", cApplication::OnKillFocus()); }
    int MainLoop() override
    {
        // Counted before the callback, which therefore sees 1 on its first pass.
        ++frames;
        return frame(*this);
    }

private:
    long Note(const std::string& what, long result)
    {
        // The base handler has already run as an argument, so entries follow the order in which
        // handlers finish.
        trace += what + " ";
        return result;
    }
};

inline void PushWindowEvent(tWindowHandle window, SDL_WindowEventID id)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    event.window.windowID = SDL_GetWindowID(platform::GetSdlWindow(window));
    SDL_PushEvent(&event);
}
} // namespace test
