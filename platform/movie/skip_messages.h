// Key and mouse-button releases on one window posted to its message queue as the window messages
// the movie player takes for "skip", for as long as the object lives. The window stand-in leaves
// keys and buttons to the input stand-in, so a movie that runs its own message loop watches for
// them itself. Game thread only.
#pragma once

#include "quorblet/window_types.h"

namespace platform::movie
{
// Message ids keep the values of the system the engine was written for.
enum : unsigned
{
    WM_KEYUP = 0x0101,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONUP = 0x0205,
};

class cSkipMessages
{
public:
    explicit cSkipMessages(tWindowHandle window);
    ~cSkipMessages();
    cSkipMessages(const cSkipMessages&) = delete;
    cSkipMessages& operator=(const cSkipMessages&) = delete;

private:
    friend struct tSkipWatch;

    tWindowHandle m_window;
    unsigned m_windowId = 0;
};
} // namespace platform::movie
