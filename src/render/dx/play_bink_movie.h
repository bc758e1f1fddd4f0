// PlayBinkMovie: a movie played full screen on the render device, taking over the frame loop
// until it ends or the player stops it. Window messages keep flowing meanwhile.
#pragma once

#include "quorblet/io_tool.h"
#include "quorblet/window_types.h"

// Plays file (an engine or disk path) scaled to rect (pixels, right and bottom exclusive) of the
// device's frame; a key or mouse-button release on window stops it once minSeconds have passed,
// as does abort (may be null). 1 when the movie ran to its end or was stopped; 0 when there is
// no device, the movie does not open, or its texture cannot be made or locked. Silent.
int PlayBinkMovie(const char* file, tWindowHandle window, const tRect& rect, float minSeconds, int unused,
                  tMovieAbortCallback abort);
