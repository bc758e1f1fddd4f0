// Stand-in for the system's window services over SDL2: window classes, windows with a window
// procedure and user data, the message queue, activation and focus, and the cursor.
// SDL window events become the messages the engine handles, in the order the system sends them:
// activation sends WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS; deactivation WM_ACTIVATE,
// WM_ACTIVATEAPP, WM_KILLFOCUS; the close button posts WM_CLOSE; pointer motion sends WM_SETCURSOR;
// a new client size (the user's, the window manager's or SetWindowPos's) posts WM_SIZE, one at a
// time per window: a newer size replaces the one still queued.
// Sent messages reach the window procedure at once, posted ones wait in the queue.
// Game thread only. Window handles are opaque.
#pragma once

#include "quorblet/window_types.h"

#include <cstddef>
#include <cstdint>

struct SDL_Window;

namespace platform
{
// Message ids keep the values of the system the engine was written for.
enum : unsigned
{
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEMOVE = 0x0200,
};

// WM_ACTIVATE low word, WM_SETCURSOR hit-test code, WM_SIZE wParam (its lParam holds the client
// width in the low word and the height in the high word).
enum : unsigned
{
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    HTCLIENT = 1,
    SIZE_RESTORED = 0,
};

// Class styles, window styles, show commands and placement flags.
enum : uint32_t
{
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    WS_POPUP = 0x80000000,
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SWP_NOZORDER = 0x0004,
    SWP_SHOWWINDOW = 0x0040,
};

struct tMessage
{
    tWindowHandle window;
    unsigned message;
    tWParam wParam;
    tLParam lParam;
};

// What WM_CREATE's lParam points to.
struct tCreateStruct
{
    void* createParams;
};

enum class tCursor
{
    None,
    Arrow,
};

// A window class: the procedure and the look shared by the windows created with its name.
// The background is always black and there is no menu.
struct tWindowClass
{
    uint32_t style;
    tWindowProcedure procedure;
    tInstanceHandle instance;
    tIconHandle icon;
    tCursor cursor;
    const char* className;
};

// --- windows (window.cpp) ---
// False when a class of that name is already registered (the first one stays).
bool RegisterWindowClass(const tWindowClass& windowClass);
// Creates the window hidden, sends WM_CREATE with the creation parameters and returns the
// window, or null when the class is unknown or the system cannot make a window.
tWindowHandle CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width,
                           int height, tInstanceHandle instance, void* createParams);
// Deactivates the window when it is active, sends WM_DESTROY, then destroys it.
bool DestroyWindow(tWindowHandle window);
bool IsWindow(tWindowHandle window);
tLResult DefWindowProcedure(tWindowHandle window, unsigned message, tWParam wParam, tLParam lParam);
void SetWindowUserData(tWindowHandle window, void* data);
void* GetWindowUserData(tWindowHandle window);
void ShowWindow(tWindowHandle window, int showCommand);
void SetWindowPos(tWindowHandle window, int x, int y, int width, int height, uint32_t flags);
tRect GetClientRect(tWindowHandle window);
// The SDL window behind a handle (the renderer makes its context on it), or null.
SDL_Window* GetSdlWindow(tWindowHandle window);

// --- size observers (size_observers.cpp) ---
// Told of each WM_SIZE of a window after its procedure ran, whatever the procedure did with it,
// so that a part of the engine can follow the window without owning its procedure. Called from
// DispatchMessage only: a message loop that holds WM_SIZE back (a movie playing) delays them.
// A window's observers go with the window.
using tSizeObserver = void (*)(void* user, tWindowHandle window, int width, int height);
// Adding the same observer and user twice keeps one; a handle that is no live window is ignored.
void AddSizeObserver(tWindowHandle window, tSizeObserver observer, void* user);
void RemoveSizeObserver(tWindowHandle window, tSizeObserver observer, void* user);

// --- messages, activation and focus (messages.cpp) ---
// Collects the system's events, then reports the oldest posted message; false when none waits.
bool PeekMessage(tMessage& message, bool remove);
tLResult DispatchMessage(const tMessage& message);
tLResult SendMessage(tWindowHandle window, unsigned message, tWParam wParam, tLParam lParam);
void PostMessage(tWindowHandle window, unsigned message, tWParam wParam, tLParam lParam);
void PostQuitMessage(int exitCode);
void SetForegroundWindow(tWindowHandle window);
void SetFocus(tWindowHandle window);

// --- cursor (cursor.cpp) ---
// The clip rectangle in screen coordinates; the whole screen when the cursor is free.
tRect GetClipCursor();
// Confines the cursor to the rectangle; null or the whole screen frees it.
void ClipCursor(const tRect* rect);
void SetCursorPos(int x, int y);
void SetCursor(tCursor cursor);

// Full path of the running program, cut to fit; false when it was cut or is unknown.
bool GetExecutablePath(char* path, size_t size);
} // namespace platform
