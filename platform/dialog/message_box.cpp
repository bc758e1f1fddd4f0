// Message boxes through SDL. A display is there when DISPLAY or WAYLAND_DISPLAY is set and SDL's
// video starts on a real driver; the offscreen and dummy drivers have nobody to show a box to.
#include "dialog/message_box.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
constexpr int kMaxButtons = 8;
constexpr Uint32 kMaxWindowIdScanned = 1024; // window ids count up from 1; one window per process
constexpr const char* kHeadlessDrivers[] = {"offscreen", "dummy"};

bool HasDisplayVariable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool IsHeadless(const char* driver)
{
    if (!driver) return true;
    for (const char* headless : kHeadlessDrivers)
        if (std::strcmp(driver, headless) == 0) return true;
    return false;
}

// SDL video for the time of one box, started here when the game has not started it.
class cDialogVideo
{
public:
    cDialogVideo()
    {
        const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (!HasDisplayVariable() || (requested && IsHeadless(requested))) return;
        if (!SDL_WasInit(SDL_INIT_VIDEO))
        {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
            m_started = true;
        }
        m_ready = !IsHeadless(SDL_GetCurrentVideoDriver());
    }
    ~cDialogVideo()
    {
        if (m_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    cDialogVideo(const cDialogVideo&) = delete;
    cDialogVideo& operator=(const cDialogVideo&) = delete;

    bool Ready() const { return m_ready; }

private:
    bool m_started = false;
    bool m_ready = false;
};

// Frees the mouse for the box: no grab, no relative mode, a visible cursor; restored afterwards.
class cFreedCursor
{
public:
    cFreedCursor()
        : m_grabbed(SDL_GetGrabbedWindow()), m_relative(SDL_GetRelativeMouseMode()),
          m_shown(SDL_ShowCursor(SDL_QUERY))
    {
        if (m_grabbed) SDL_SetWindowGrab(m_grabbed, SDL_FALSE);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
    }
    ~cFreedCursor()
    {
        SDL_ShowCursor(m_shown);
        SDL_SetRelativeMouseMode(m_relative);
        if (m_grabbed) SDL_SetWindowGrab(m_grabbed, SDL_TRUE);
    }
    cFreedCursor(const cFreedCursor&) = delete;
    cFreedCursor& operator=(const cFreedCursor&) = delete;

private:
    SDL_Window* m_grabbed;
    SDL_bool m_relative;
    int m_shown;
};
} // namespace

int ShowMessageBox(tWindowHandle owner, const char* caption, const char* text,
                   const tMessageBoxButton* buttons, int count)
{
    cDialogVideo video;
    if (!video.Ready() || count < 1 || count > kMaxButtons) return kMessageBoxUnavailable;
    SDL_MessageBoxButtonData data[kMaxButtons];
    for (int i = 0; i < count; ++i)
        data[i] = {buttons[i].isDefault ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) : 0u, buttons[i].id,
                   buttons[i].text};
    SDL_Window* parent = IsLiveWindow(owner) ? static_cast<SDL_Window*>(owner) : nullptr;
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 parent,
                                 caption,
                                 text,
                                 count,
                                 data,
                                 nullptr};
    cFreedCursor cursor;
    int pressed = kMessageBoxClosed;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return kMessageBoxUnavailable;
    return pressed < 0 ? kMessageBoxClosed : pressed;
}

bool IsLiveWindow(tWindowHandle window)
{
    if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    for (Uint32 id = 1; id <= kMaxWindowIdScanned; ++id)
        if (SDL_GetWindowFromID(id) == window) return true;
    return false;
}
} // namespace platform
