#include "movie/skip_messages.h"

#include "window/window.h"

#include <SDL.h>

namespace platform::movie
{
// The event watch SDL calls for every event it queues.
struct tSkipWatch
{
    static int Watch(void* self, SDL_Event* event);
};

cSkipMessages::cSkipMessages(tWindowHandle window) : m_window(window)
{
    if (SDL_Window* sdl = GetSdlWindow(window)) m_windowId = SDL_GetWindowID(sdl);
    SDL_AddEventWatch(&tSkipWatch::Watch, this);
}

cSkipMessages::~cSkipMessages()
{
    SDL_DelEventWatch(&tSkipWatch::Watch, this);
}

int tSkipWatch::Watch(void* self, SDL_Event* event)
{
    const auto* skip = static_cast<const cSkipMessages*>(self);
    // Events of no window (keys without focus) count for the movie's window too.
    auto ours = [skip](Uint32 id) { return id == 0 || id == skip->m_windowId; };
    if (event->type == SDL_KEYUP && ours(event->key.windowID))
        PostMessage(skip->m_window, WM_KEYUP, static_cast<tWParam>(event->key.keysym.sym), 0);
    else if (event->type == SDL_MOUSEBUTTONUP && ours(event->button.windowID))
    {
        if (event->button.button == SDL_BUTTON_LEFT) PostMessage(skip->m_window, WM_LBUTTONUP, 0, 0);
        if (event->button.button == SDL_BUTTON_RIGHT) PostMessage(skip->m_window, WM_RBUTTONUP, 0, 0);
    }
    return 1;
}
} // namespace platform::movie
