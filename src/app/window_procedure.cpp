// The main window's procedure: hands the shell's messages to the application's virtual handlers.
#include "quorblet/application.h"

#include "window/window.h"

namespace
{
// Routes window messages to the cApplication object stored with the window. WM_CREATE brings in
// the pointer that CreateWindow was given and saves it as user data; later calls read it back and
// choose a handler. Messages that have no handler, or that arrive before the pointer is stored, go
// to platform::DefWindowProcedure.
unsigned short LowWord(uintptr_t value)
{
    return static_cast<unsigned short>(value & 0xFFFF);
}

// For 0x00010002 this gives 1, and LowWord gives 2.
unsigned short HighWord(uintptr_t value)
{
    return static_cast<unsigned short>((value >> 16) & 0xFFFF);
}
} // namespace

tLResult cApplication::WindowProcedure(tWindowHandle window, unsigned message, tWParam wParam, tLParam lParam)
{
    auto* application = static_cast<cApplication*>(platform::GetWindowUserData(window));
    if (message == platform::WM_CREATE)
    {
        platform::SetWindowUserData(window,
                                    reinterpret_cast<const platform::tCreateStruct*>(lParam)->createParams);
        return platform::DefWindowProcedure(window, message, wParam, lParam);
    }
    if (!application) return platform::DefWindowProcedure(window, message, wParam, lParam);
    switch (message)
    {
    case platform::WM_DESTROY:
        return application->OnDestroy();
    case platform::WM_ACTIVATE:
        return application->OnActivate(LowWord(wParam), HighWord(wParam));
    case platform::WM_SETFOCUS:
        return application->OnSetFocus();
    case platform::WM_KILLFOCUS:
        return application->OnKillFocus();
    case platform::WM_CLOSE:
        return application->OnClose();
    case platform::WM_ACTIVATEAPP:
        return application->OnActivateApp(static_cast<int>(wParam));
    case platform::WM_SETCURSOR:
        // Only this handler's result is tested: zero falls through to default processing, whereas
        // the other handlers' results are returned even when zero.
        if (const long handled = application->OnSetCursor(LowWord(lParam), HighWord(lParam))) return handled;
        break;
    default:
        break;
    }
    return platform::DefWindowProcedure(window, message, wParam, lParam);
}
