// Window classes and windows over SDL2 windows.
#include "window/window_internal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform
{
namespace window_detail
{
namespace
{
// Lookups go by the string copy of the name, since the record's own className pointer is cleared
// on registration.
struct tRegisteredClass
{
    tWindowClass windowClass;
    std::string name;
};

// SDL's video lives from the first window service used until the process ends.
class cVideo
{
public:
    cVideo()
    {
        // The close button must reach the game as WM_CLOSE only, and an interrupt from the
        // terminal ends the program as usual instead of arriving as a quit event.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Both hints come before the start below, because SDL decides about its signal handlers
        // while it initialises.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        m_ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~cVideo()
    {
        // SDL counts the starts of a subsystem, so only a start that succeeded is paired with a
        // quit.
        if (m_ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

std::vector<tRegisteredClass>& Classes()
{
    static std::vector<tRegisteredClass> classes;
    return classes;
}

// The list owns its records, and a window's handle is its record's address: CreateWindow adds the
// record, DestroyWindow removes and frees it.
std::vector<tWindow*>& Windows()
{
    static std::vector<tWindow*> windows;
    return windows;
}

// Letter case is ignored, so "Main" and "MAIN" name one class. The result points into the vector
// and holds only until the next registration.
const tRegisteredClass* FindClass(const char* name)
{
    for (const tRegisteredClass& entry : Classes())
        if (SDL_strcasecmp(entry.name.c_str(), name) == 0) return &entry;
    return nullptr;
}

uint32_t SdlFlags(uint32_t style)
{
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (style & WS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    else
        flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}
} // namespace

bool EnsureVideo()
{
    // Built on the first call; later calls return the same outcome, so a failed start is not tried
    // again.
    static cVideo video;
    return video.Ok();
}

tWindow* FromHandle(tWindowHandle window)
{
    auto& windows = Windows();
    // Compares addresses only, so a handle that is not in the list gives null without being read
    // through.
    auto found = std::find(windows.begin(), windows.end(), static_cast<tWindow*>(window));
    return found == windows.end() ? nullptr : *found;
}

tWindow* FromSdlId(uint32_t id)
{
    for (tWindow* window : Windows())
        if (SDL_GetWindowID(window->sdl) == id) return window;
    return nullptr;
}

// Hands out the vector's own storage: once a window is created or destroyed, the pointer and count
// must be fetched again.
tWindow* const* LiveWindows(size_t& count)
{
    count = Windows().size();
    return Windows().data();
}
} // namespace window_detail

using namespace window_detail;

bool RegisterWindowClass(const tWindowClass& windowClass)
{
    if (!windowClass.className || FindClass(windowClass.className)) return false;
    Classes().push_back({windowClass, windowClass.className});
    // The pointer belongs to the caller, whose text may go away after this call; the name member
    // keeps the copy.
    Classes().back().windowClass.className = nullptr;
    return true;
}

tWindowHandle CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width,
                           int height, tInstanceHandle, void* createParams)
{
    const tRegisteredClass* registered = className ? FindClass(className) : nullptr;
    if (!registered || !EnsureVideo()) return nullptr;
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, SdlFlags(style));
    if (!sdl) return nullptr;
    auto* window =
        new tWindow{sdl, registered->windowClass.procedure, registered->windowClass.cursor, nullptr};
    // Listed before WM_CREATE is sent, so that a procedure handling it can already use the handle,
    // for example with SetWindowUserData.
    Windows().push_back(window);
    ApplyClip(*window);
    tCreateStruct create{createParams};
    // The answer is ignored, so a procedure cannot refuse creation. The structure lives on this
    // stack frame: a procedure may keep createParams, but not the lParam pointer.
    SendMessage(window, WM_CREATE, 0, reinterpret_cast<tLParam>(&create));
    return window;
}

bool DestroyWindow(tWindowHandle handle)
{
    tWindow* window = FromHandle(handle);
    if (!window) return false;
    // The record stays listed through WM_DESTROY, so the procedure can still reach its user data.
    // Size observers are dropped after that message, which also removes any added while it was
    // handled.
    ForgetWindow(handle);
    SendMessage(handle, WM_DESTROY, 0, 0);
    ForgetSizeObservers(handle);
    auto& windows = Windows();
    windows.erase(std::find(windows.begin(), windows.end(), window));
    SDL_DestroyWindow(window->sdl);
    delete window;
    return true;
}

bool IsWindow(tWindowHandle window)
{
    return FromHandle(window) != nullptr;
}

tLResult DefWindowProcedure(tWindowHandle handle, unsigned message, tWParam, tLParam lParam)
{
    tWindow* window = FromHandle(handle);
    // The hit-test code is the low word: an lParam of 0x02000001 gives 1, HTCLIENT, and sets the
    // window's cursor. Other messages get 0 and no action, so WM_CLOSE passed here does not
    // destroy the window.
    if (window && message == WM_SETCURSOR && (lParam & 0xFFFF) == HTCLIENT)
    {
        SetCursor(window->cursor);
        return 1;
    }
    return 0;
}

void SetWindowUserData(tWindowHandle handle, void* data)
{
    if (tWindow* window = FromHandle(handle)) window->userData = data;
}

void* GetWindowUserData(tWindowHandle handle)
{
    tWindow* window = FromHandle(handle);
    return window ? window->userData : nullptr;
}

void ShowWindow(tWindowHandle handle, int showCommand)
{
    tWindow* window = FromHandle(handle);
    if (!window) return;
    if (showCommand == SW_HIDE)
        SDL_HideWindow(window->sdl);
    else
        SDL_ShowWindow(window->sdl);
}

void SetWindowPos(tWindowHandle handle, int x, int y, int width, int height, uint32_t flags)
{
    tWindow* window = FromHandle(handle);
    if (!window) return;
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowSize(window->sdl, width, height);
    if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(window->sdl);
}

tRect GetClientRect(tWindowHandle handle)
{
    // Left and top stay 0, so right and bottom are the width and height: 800 by 600 gives 0, 0,
    // 800, 600. An unknown handle gives an empty rectangle.
    tRect rect{0, 0, 0, 0};
    if (tWindow* window = FromHandle(handle)) SDL_GetWindowSize(window->sdl, &rect.right, &rect.bottom);
    return rect;
}

SDL_Window* GetSdlWindow(tWindowHandle handle)
{
    tWindow* window = FromHandle(handle);
    return window ? window->sdl : nullptr;
}
} // namespace platform
