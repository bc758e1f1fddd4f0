// The library's start-up pairs and the application shell. The game calls InitQuorblet and
// InitCOM first (each puts its counterpart on the shutdown list), derives its application from
// cApplication, creates exactly one, and calls Init, Run and Done on the thread that pumps
// messages; its frame work goes in MainLoop.
#pragma once

#include "quorblet/class.h"
#include "quorblet/window_types.h"

void InitQuorblet();
void DoneQuorblet();
void InitCOM();
void DoneCOM();

// Owns the one main window (640x480 at the origin), pumps its messages and calls MainLoop once
// per pass while the application is active, or always when m_bAllowBackground is set. The base
// message handlers keep the window open on close and post no quit on destroy: overrides decide.
// Most state is static, so a second instance would share the window.
class cApplication : public cClass
{
public:
    cApplication();
    ~cApplication() override;

    // Stores the handles, saves the cursor clip, reads the program path and creates the window;
    // failing to create it is fatal. The command-line text is not used here.
    virtual void Init(tInstanceHandle instance, tInstanceHandle prevInstance, char* commandLine,
                      int showCommand, int windowed, tIconHandle icon);
    virtual void Done();
    // Until MainLoop returns 0 or the quit message arrives: dispatch every waiting message, then
    // call MainLoop unless the application is inactive and not allowed to run in the background.
    virtual void Run();
    virtual long OnClose();
    virtual long OnDestroy();
    virtual long OnSetCursor(unsigned short hitTest, unsigned short mouseMessage);
    virtual long OnActivate(unsigned short state, int minimized);
    virtual long OnActivateApp(int active);
    virtual long OnSetFocus();
    virtual long OnKillFocus();
    virtual void ProcesParameters();
    virtual int MainLoop();
    virtual const char* GetWindowName();
    virtual const char* GetClassNameA();

    static tWindowHandle GetHWND() { return m_hWnd; }
    static tInstanceHandle GetHINSTANCE() { return m_hInst; }
    static const char* GetApplicationPath() { return m_applicationPath; }
    // Gives the main window this outer size at the origin, clips and centres the cursor in it and
    // tells the input system the new mouse range; the renderer calls it when the display changes.
    static void SetWindowSize(int width, int height);
    static tLResult WindowProcedure(tWindowHandle window, unsigned message, tWParam wParam, tLParam lParam);
    int IsWindowed() { return m_bWindowed; }

    static char m_applicationPath[261];
    static tWindowHandle m_hWnd;
    static tInstanceHandle m_hInst;
    static int m_bWindowed;
    static int m_bAllowBackground;

protected:
    tInstanceHandle m_hPrevInst;
    int m_nCmdShow;
    tRect m_rcOldClip;
    int m_bActive;

private:
    void InitApplication(int windowed, tIconHandle icon);
    static void ClipCursorToWindow();
};
