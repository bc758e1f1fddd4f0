#include "render/interface/render_window_size.h"

#include "quorblet/render.h"
#include "quorblet/render_interface.h"
#include "window/window.h"

void FollowWindowSize(void* user, tWindowHandle window, int, int)
{
    auto* face = static_cast<cRenderInterface*>(user);
    tRenderCfg cfg = face->GetConfig();
    // In full screen the size is the display mode's; without a device nothing is drawn.
    if (!render || !cfg.word[RCFG_WINDOWED]) return;
    // The size now rather than the message's: a size the device set itself may still be queued.
    const tRect client = platform::GetClientRect(window);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    if (width == cfg.word[RCFG_WIDTH] && height == cfg.word[RCFG_HEIGHT]) return;
    cDebugSystem::SendToLog(0, "Window resized to %d x %d: the device follows\n", width, height);
    cfg.word[RCFG_WIDTH] = width;
    cfg.word[RCFG_HEIGHT] = height;
    face->SetConfig(cfg);
}
