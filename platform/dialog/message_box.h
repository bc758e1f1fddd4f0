// Stand-in for the system's modal dialogs: a message box with a caption, a text and push
// buttons, shown through SDL when this machine has a display.
#pragma once

#include "quorblet/debug_system.h"

namespace platform
{
struct tMessageBoxButton
{
    int id;
    const char* text;
    bool isDefault; // chosen by the return key
};

constexpr int kMessageBoxClosed = -1;      // the box was closed without a button
constexpr int kMessageBoxUnavailable = -2; // no display (or no video driver for one): nothing shown

// Shows the box modally over the owner window (when it is a live window) and returns the id of
// the button pressed. Cursor grabbing and relative mouse mode are released while it shows.
int ShowMessageBox(tWindowHandle owner, const char* caption, const char* text,
                   const tMessageBoxButton* buttons, int count);

// True when the handle is a window this process has open now.
bool IsLiveWindow(tWindowHandle window);

// The owner window of one kind of report: chosen at its first report (the candidate when it is a
// live window, else none) and kept for every later report of that kind.
class cDialogOwner
{
public:
    tWindowHandle Choose(tWindowHandle candidate)
    {
        if (!m_chosen) m_owner = IsLiveWindow(candidate) ? candidate : nullptr;
        m_chosen = true;
        return m_owner;
    }

private:
    bool m_chosen = false;
    tWindowHandle m_owner = nullptr;
};
} // namespace platform
