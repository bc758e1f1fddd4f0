// Observers of window sizes, told when a WM_SIZE is dispatched.
#include "window/window_internal.h"

#include <algorithm>
#include <vector>

namespace platform
{
namespace
{
struct tObserver
{
    tWindowHandle window;
    tSizeObserver observer;
    void* user;
    bool operator==(const tObserver&) const = default;
};

std::vector<tObserver>& Observers()
{
    static std::vector<tObserver> observers;
    return observers;
}
} // namespace

void AddSizeObserver(tWindowHandle window, tSizeObserver observer, void* user)
{
    const tObserver entry{window, observer, user};
    if (!observer || !window_detail::FromHandle(window)) return;
    if (std::find(Observers().begin(), Observers().end(), entry) != Observers().end()) return;
    Observers().push_back(entry);
}

void RemoveSizeObserver(tWindowHandle window, tSizeObserver observer, void* user)
{
    std::erase(Observers(), tObserver{window, observer, user});
}

namespace window_detail
{
void NotifySizeObservers(tWindowHandle window, int width, int height)
{
    // An observer may add or remove observers (its own among them) while it runs.
    const std::vector<tObserver> observers = Observers();
    for (const tObserver& entry : observers)
    {
        const bool stillThere = std::find(Observers().begin(), Observers().end(), entry) != Observers().end();
        if (entry.window == window && stillThere) entry.observer(entry.user, window, width, height);
    }
}

void ForgetSizeObservers(tWindowHandle window)
{
    std::erase_if(Observers(), [window](const tObserver& entry) { return entry.window == window; });
}
} // namespace window_detail
} // namespace platform
