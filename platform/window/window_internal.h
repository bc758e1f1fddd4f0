// What the window stand-in's files share: the window record behind a handle and the hooks
// between windows, the message queue and the cursor.
#pragma once

#include "window/window.h"

#include <SDL.h>

namespace platform::window_detail
{
struct tWindow
{
    SDL_Window* sdl;
    tWindowProcedure procedure;
    tCursor cursor;
    void* userData;
};

// Starts SDL's video for the rest of the process; false when there is no video driver.
bool EnsureVideo();

// The live window behind a handle or an SDL window id, or null.
tWindow* FromHandle(tWindowHandle window);
tWindow* FromSdlId(uint32_t id);
template <typename Visit> void ForEachWindow(Visit visit);
tWindow* const* LiveWindows(size_t& count);

// messages.cpp: a window about to be destroyed loses activation and focus and its posted messages.
void ForgetWindow(tWindowHandle window);
// cursor.cpp: a new window takes the current clip rectangle.
void ApplyClip(tWindow& window);
// size_observers.cpp: tells a window's observers of its new size; forgets a window's observers.
void NotifySizeObservers(tWindowHandle window, int width, int height);
void ForgetSizeObservers(tWindowHandle window);

template <typename Visit> void ForEachWindow(Visit visit)
{
    size_t count = 0;
    tWindow* const* windows = LiveWindows(count);
    for (size_t i = 0; i < count; ++i)
        visit(*windows[i]);
}
} // namespace platform::window_detail
