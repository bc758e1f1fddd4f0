// cApplication: the main window's life, the message loop and the default message handlers.
#include "quorblet/application.h"
#include "quorblet/debug_system.h"
#include "quorblet/input.h"

#include "window/window.h"

// Opens the main window, pumps its messages and runs a frame step between them. Init comes first:
// it stores the instance handles and the current cursor clip, then InitApplication registers the
// window class and creates the window. Run drains waiting messages and then calls MainLoop,
// provided the application is active or may run in the background. The activation and focus
// handlers write m_bActive, which Run reads on each pass. Done destroys the window once the loop
// has ended.
char cApplication::m_applicationPath[261];
tWindowHandle cApplication::m_hWnd = nullptr;
tInstanceHandle cApplication::m_hInst = nullptr;
int cApplication::m_bWindowed = 0;
int cApplication::m_bAllowBackground = 0;

namespace
{
constexpr int kAppChannel = LOG_CHANNEL_APP;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
} // namespace

cApplication::cApplication() : m_hPrevInst(nullptr), m_nCmdShow(0), m_rcOldClip{}, m_bActive(0)
{
    // The path is static, so constructing another object empties it for the whole process until
    // ProcesParameters fills it again.
    m_applicationPath[0] = '\0';
}

cApplication::~cApplication() = default;

void cApplication::Init(tInstanceHandle instance, tInstanceHandle prevInstance, char*, int showCommand,
                        int windowed, tIconHandle icon)
{
    cDebugSystem::SendToLog(kAppChannel, "Application '%s' started\n", GetWindowName());
    m_hInst = instance;
    m_hPrevInst = prevInstance;
    m_nCmdShow = showCommand;
    // The clip in force before the window exists is kept, so that OnActivateApp can put it back
    // when the application is deactivated.
    m_rcOldClip = platform::GetClipCursor();
    ProcesParameters();
    // Must follow the assignments above: window creation reads m_hInst, and ShowWindow takes
    // m_nCmdShow.
    InitApplication(windowed, icon);
}

void cApplication::InitApplication(int windowed, tIconHandle icon)
{
    m_bWindowed = windowed;
    const platform::tWindowClass windowClass{platform::CS_HREDRAW | platform::CS_VREDRAW,
                                             WindowProcedure,
                                             m_hInst,
                                             icon,
                                             windowed ? platform::tCursor::Arrow : platform::tCursor::None,
                                             GetClassNameA()};
    platform::RegisterWindowClass(windowClass);
    // The last argument carries this object into WM_CREATE, where WindowProcedure stores it with
    // the window to route later messages back here.
    m_hWnd = platform::CreateWindow(GetClassNameA(), GetWindowName(),
                                    windowed ? platform::WS_OVERLAPPEDWINDOW : platform::WS_POPUP, 0, 0,
                                    kWindowWidth, kWindowHeight, m_hInst, this);
    platform::SetForegroundWindow(m_hWnd);
    if (!m_hWnd)
    {
        cDebugSystem::EnableMsgStorage(1);
        cDebugSystem::SendPrefixToLog("Error", __FILE__, __LINE__, "cApplication::InitApplication");
        cDebugSystem::SendToLogRaiseException(kAppChannel, "failed to create window\n");
    }
    cDebugSystem::m_hwndMain = m_hWnd;
    platform::ShowWindow(m_hWnd, m_nCmdShow);
    platform::SetFocus(m_hWnd);
}

void cApplication::Done()
{
    cDebugSystem::SendToLog(kAppChannel, "Application finished\n");
    platform::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void cApplication::Run()
{
    cDebugSystem::SendToLog(kAppChannel, "Entering main loop\n");
    platform::tMessage message;
    for (;;)
    {
        bool quit = false;
        while (!quit && platform::PeekMessage(message, false))
        {
            // The first peek only looks. This one takes the message off the queue; without it the
            // loop would find the same message again and again.
            platform::PeekMessage(message, true);
            // WM_QUIT is not dispatched. It ends the drain at once and leaves the outer loop
            // before another frame runs.
            quit = message.message == platform::WM_QUIT;
            if (!quit) platform::DispatchMessage(message);
        }
        if (quit) break;
        // An inactive application skips its frame but goes on taking messages, so the one that
        // activates it again can still arrive.
        if (!m_bActive && !m_bAllowBackground) continue;
        if (!MainLoop()) break;
    }
    cDebugSystem::SendToLog(kAppChannel, "Main loop finished\n");
}

// WindowProcedure returns this zero directly, without default processing, so a close request has
// no effect here unless a derived class handles it.
long cApplication::OnClose()
{
    return 0;
}

long cApplication::OnDestroy()
{
    return 0;
}

long cApplication::OnSetCursor(unsigned short, unsigned short)
{
    // Zero lets WindowProcedure pass the message on to default processing, while 1 below claims it
    // after the cursor has been hidden.
    if (m_bWindowed) return 0;
    platform::SetCursor(platform::tCursor::None);
    return 1;
}

long cApplication::OnActivate(unsigned short, int)
{
    return 0;
}

long cApplication::OnActivateApp(int active)
{
    m_bActive = active;
    cDebugSystem::SendToLog(kAppChannel, "Application received WM_ACTIVATEAPP: %d\n", active);
    if (active)
        ClipCursorToWindow();
    else
        platform::ClipCursor(&m_rcOldClip);
    return 0;
}

long cApplication::OnSetFocus()
{
    cDebugSystem::SendToLog(kAppChannel, "Application received focus\n");
    // Focus and activation messages write the same flag, so the latest one decides whether Run
    // calls MainLoop.
    m_bActive = 1;
    return 0;
}

long cApplication::OnKillFocus()
{
    cDebugSystem::SendToLog(kAppChannel, "Application loses focus\n");
    m_bActive = 0;
    return 0;
}

void cApplication::ProcesParameters()
{
    platform::GetExecutablePath(m_applicationPath, sizeof m_applicationPath);
    cDebugSystem::SendToLog(kAppChannel, "Current application path       : %s\n", m_applicationPath);
}

int cApplication::MainLoop()
{
    return 1;
}

const char* cApplication::GetWindowName()
{
    return "Vorz Engine";
}

const char* cApplication::GetClassNameA()
{
    return "VORZ_ENGINE_CLASS";
}

// The client rectangle is taken as screen coordinates: the window sits at the screen origin.
void cApplication::ClipCursorToWindow()
{
    const tRect client = platform::GetClientRect(m_hWnd);
    platform::ClipCursor(&client);
    // Puts the pointer in the middle: a client area from 0, 0 to 640, 480 gives 320, 240.
    platform::SetCursorPos((client.left + client.right) / 2, (client.top + client.bottom) / 2);
}

void cApplication::SetWindowSize(int width, int height)
{
    // The outer size is exactly the given one: the style the size is adjusted for has no frame.
    platform::SetWindowPos(m_hWnd, 0, 0, width, height, platform::SWP_SHOWWINDOW | platform::SWP_NOZORDER);
    // Has to follow the resize, because the clip is read from the client rectangle as it is now.
    if (m_hWnd) ClipCursorToWindow();
    if (input) input->ClipMouse(0, 0, width, height);
}
