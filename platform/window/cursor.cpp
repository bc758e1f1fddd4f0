// Cursor clipping, placement and visibility. The engine's window sits at the screen origin, so
// screen coordinates are the window's own.
#include "window/window_internal.h"

namespace platform
{
namespace
{
using namespace window_detail;

// Keeps one cursor confinement for the whole process and passes it on to SDL window by window.
// ClipCursor stores the rectangle and applies it to each window, while ApplyClip can give a single
// window the stored state. Without confinement GetClipCursor reports the first display's bounds.
struct tClip
{
    bool confined = false;
    tRect rect{};
};

tClip& Clip()
{
    static tClip clip;
    return clip;
}

// Stays all zero when video cannot be started.
tRect ScreenRect()
{
    SDL_Rect bounds{0, 0, 0, 0};
    if (EnsureVideo()) SDL_GetDisplayBounds(0, &bounds);
    return {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

bool CoversScreen(const tRect& rect)
{
    const tRect screen = ScreenRect();
    return rect.left <= screen.left && rect.top <= screen.top && rect.right >= screen.right &&
           rect.bottom >= screen.bottom;
}
} // namespace

namespace window_detail
{
void ApplyClip(tWindow& window)
{
    const tClip& clip = Clip();
    if (!clip.confined)
    {
        SDL_SetWindowMouseRect(window.sdl, nullptr);
        return;
    }
    // Right and bottom are exclusive: 100 to 740 gives a width of 640.
    const SDL_Rect area{clip.rect.left, clip.rect.top, clip.rect.right - clip.rect.left,
                        clip.rect.bottom - clip.rect.top};
    SDL_SetWindowMouseRect(window.sdl, &area);
}
} // namespace window_detail

tRect GetClipCursor()
{
    const tClip& clip = Clip();
    return clip.confined ? clip.rect : ScreenRect();
}

void ClipCursor(const tRect* rect)
{
    tClip& clip = Clip();
    // A rectangle covering the screen counts as no confinement, so passing back what GetClipCursor
    // returned while unconfined keeps the cursor free.
    clip.confined = rect && !CoversScreen(*rect);
    if (clip.confined) clip.rect = *rect;
    ForEachWindow([](tWindow& window) { ApplyClip(window); });
}

void SetCursorPos(int x, int y)
{
    size_t count = 0;
    tWindow* const* windows = LiveWindows(count);
    if (count) SDL_WarpMouseInWindow(windows[0]->sdl, x, y);
}

void SetCursor(tCursor cursor)
{
    if (!EnsureVideo()) return;
    // Any cursor other than Arrow hides the pointer.
    if (cursor == tCursor::Arrow) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(cursor == tCursor::Arrow ? SDL_ENABLE : SDL_DISABLE);
}
} // namespace platform
