// A windowed device follows the client size of its window: when the user or the window manager
// resizes it, the configuration takes the new width and height and is applied as "r_apply" would
// apply it, so frames are drawn at the size the window shows them.
#pragma once

#include "quorblet/window_types.h"

// The window stand-in's size observer; user is the cRenderInterface that made the device.
void FollowWindowSize(void* user, tWindowHandle window, int width, int height);
