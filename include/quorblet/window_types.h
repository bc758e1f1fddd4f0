// Handles and values the application shell passes to and from the window system. Every handle
// is opaque: the game receives them from the engine and hands them back unchanged.
#pragma once

#include "quorblet/debug_system.h"

#include <cstdint>

using tInstanceHandle = void*; // the game program's instance; owns the window class
using tIconHandle = void*;     // the window's icon; null for none

// A rectangle in pixels, right and bottom exclusive (the system's RECT layout).
struct tRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The two message parameters and the result of a window procedure.
using tWParam = uintptr_t;
using tLParam = intptr_t;
using tLResult = intptr_t;

using tWindowProcedure = tLResult (*)(tWindowHandle window, unsigned message, tWParam wParam, tLParam lParam);
