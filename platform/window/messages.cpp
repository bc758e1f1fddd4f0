// The message queue, and SDL's window events turned into the messages the system would send.
#include "window/window_internal.h"

#include <algorithm>
#include <deque>

namespace platform
{
namespace
{
using namespace window_detail;

// Runs a message queue in the style of Win32 on top of SDL events. PeekMessage first drains SDL's
// events: focus and cursor changes go straight to the window procedure, while close requests and
// sizes wait in the queue until the caller takes and dispatches them. A window procedure can
// therefore run inside PeekMessage. One shared focus state decides which activation and focus
// messages are due, and a window must be passed to ForgetWindow while its handle still resolves,
// or its last messages reach no procedure.
struct tFocusState
{
    bool applicationActive = false;
    tWindowHandle activeWindow = nullptr;
    tWindowHandle focusWindow = nullptr;
};

std::deque<tMessage>& Queue()
{
    static std::deque<tMessage> queue;
    return queue;
}

tFocusState& Focus()
{
    static tFocusState focus;
    return focus;
}

// The low word holds the state and bit 16 the minimised flag: state 1 becomes 0x10001 for a
// minimised window.
tWParam ActivateParam(unsigned state, tWindowHandle handle)
{
    tWindow* window = FromHandle(handle);
    const bool minimised = window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED);
    return state | (minimised ? 1u << 16 : 0u);
}

// The order is application, window, then keyboard focus. Repeated calls for the active window send
// nothing.
void Activate(tWindowHandle window)
{
    tFocusState& focus = Focus();
    if (focus.applicationActive && focus.activeWindow == window) return;
    if (!focus.applicationActive)
    {
        focus.applicationActive = true;
        SendMessage(window, WM_ACTIVATEAPP, 1, 0);
    }
    focus.activeWindow = window;
    SendMessage(window, WM_ACTIVATE, ActivateParam(WA_ACTIVE, window), 0);
    SetFocus(window);
}

void Deactivate(tWindowHandle window)
{
    tFocusState& focus = Focus();
    // A late focus loss for a window that is no longer active must not disturb the one that is.
    if (focus.activeWindow != window) return;
    focus.activeWindow = nullptr;
    SendMessage(window, WM_ACTIVATE, ActivateParam(WA_INACTIVE, window), 0);
    if (focus.applicationActive)
    {
        focus.applicationActive = false;
        SendMessage(window, WM_ACTIVATEAPP, 0, 0);
    }
    if (focus.focusWindow == window)
    {
        focus.focusWindow = nullptr;
        SendMessage(window, WM_KILLFOCUS, 0, 0);
    }
}

// The hit-test code sits in the low word and the mouse message that caused it in the high word.
constexpr tLParam kSetCursorOverClient = HTCLIENT | (WM_MOUSEMOVE << 16);

// Width goes in the low word and height in the high word: 800 by 600 gives 0x02580320.
// DispatchMessage unpacks it the same way.
tLParam SizeParam(int width, int height)
{
    return tLParam(unsigned(width) & 0xFFFF) | tLParam(unsigned(height) & 0xFFFF) << 16;
}

// A window dragged to a new size sends a stream of sizes: only the latest waits in the queue.
void PostSize(tWindowHandle window, int width, int height)
{
    // The replacement goes to the back of the queue, behind messages posted since the older size.
    std::erase_if(Queue(), [window](const tMessage& message)
                  { return message.window == window && message.message == WM_SIZE; });
    PostMessage(window, WM_SIZE, SIZE_RESTORED, SizeParam(width, height));
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    tWindow* window = FromSdlId(event.windowID);
    if (!window) return;
    switch (event.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Activate(window);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Deactivate(window);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        PostMessage(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_ENTER:
        SendMessage(window, WM_SETCURSOR, 0, kSetCursorOverClient);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        PostSize(window, event.data1, event.data2);
        break;
    default:
        break;
    }
}

// Keyboard, mouse and controller events also reach the input stand-in, which watches SDL's queue.
void TranslateEvent(const SDL_Event& event)
{
    if (event.type == SDL_WINDOWEVENT)
        TranslateWindowEvent(event.window);
    else if (event.type == SDL_MOUSEMOTION)
    {
        if (tWindow* window = FromSdlId(event.motion.windowID))
            SendMessage(window, WM_SETCURSOR, 0, kSetCursorOverClient);
    }
}

void CollectSystemEvents()
{
    // Posted messages still work before video is started; there are just no SDL events to collect.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        TranslateEvent(event);
}
} // namespace

namespace window_detail
{
void ForgetWindow(tWindowHandle window)
{
    Deactivate(window);
    // Deactivate returns early for a window that is not active, yet SetFocus may have given that
    // window the focus.
    if (Focus().focusWindow == window)
    {
        Focus().focusWindow = nullptr;
        SendMessage(window, WM_KILLFOCUS, 0, 0);
    }
    // The queue is cleared last, so that messages the procedure posts while handling the ones
    // above go too.
    auto& queue = Queue();
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [window](const tMessage& message) { return message.window == window; }),
                queue.end());
}
} // namespace window_detail

// SDL events are collected even when remove is false. On an empty queue message is left untouched.
bool PeekMessage(tMessage& message, bool remove)
{
    CollectSystemEvents();
    auto& queue = Queue();
    if (queue.empty()) return false;
    message = queue.front();
    if (remove) queue.pop_front();
    return true;
}

tLResult DispatchMessage(const tMessage& message)
{
    const tLResult result = SendMessage(message.window, message.message, message.wParam, message.lParam);
    // Observers hear of the new size only after the window procedure has handled it.
    if (message.message == WM_SIZE)
        NotifySizeObservers(message.window, int(message.lParam & 0xFFFF),
                            int((message.lParam >> 16) & 0xFFFF));
    return result;
}

tLResult SendMessage(tWindowHandle handle, unsigned message, tWParam wParam, tLParam lParam)
{
    tWindow* window = FromHandle(handle);
    if (!window || !window->procedure) return 0;
    return window->procedure(handle, message, wParam, lParam);
}

// The handle is not checked here; SendMessage looks it up on dispatch and returns 0 if it is
// unknown.
void PostMessage(tWindowHandle window, unsigned message, tWParam wParam, tLParam lParam)
{
    Queue().push_back({window, message, wParam, lParam});
}

void PostQuitMessage(int exitCode)
{
    // Belonging to no window, the quit message survives ForgetWindow, and it comes after
    // everything already queued.
    PostMessage(nullptr, WM_QUIT, static_cast<tWParam>(exitCode), 0);
}

void SetForegroundWindow(tWindowHandle window)
{
    if (!FromHandle(window)) return;
    SDL_RaiseWindow(FromHandle(window)->sdl);
    // Activates at once, so a focus event SDL reports later for the same window finds nothing left
    // to do.
    Activate(window);
}

void SetFocus(tWindowHandle window)
{
    tFocusState& focus = Focus();
    if (focus.focusWindow == window || !FromHandle(window)) return;
    const tWindowHandle previous = focus.focusWindow;
    // The state changes before either message goes out, so the procedure losing the focus already
    // sees the new owner.
    focus.focusWindow = window;
    if (previous) SendMessage(previous, WM_KILLFOCUS, 0, 0);
    SendMessage(window, WM_SETFOCUS, 0, 0);
}
} // namespace platform
