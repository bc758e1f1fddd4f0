// The game's movie functions (declared with the io tools): the main window fitted to the screen
// when the game runs full screen, then the render device's movie player, whose result they pass on.
#include "quorblet/application.h"
#include "quorblet/console.h"
#include "quorblet/io_tool.h"
#include "quorblet/render.h"
#include "render/dx/play_bink_movie.h"

#include <cstdlib>

namespace
{
// A render configuration variable's value; fallback when the console or the variable is missing.
int ConsoleInt(const char* name, int fallback)
{
    cConsoleSlot* var = console ? console->FindSlot(name) : nullptr;
    if (!var) return fallback;
    char text[kConsoleValueSize] = "";
    var->Print(text);
    return std::atoi(text);
}

bool FullScreen()
{
    return ConsoleInt("r_windowed", 1) == 0;
}

// The screen is the device's display mode; the main window is placed over all of it.
tRect FitMainWindowToScreen()
{
    const tRect screen = {0, 0, render ? render->GetScreenWidth() : 0,
                          render ? render->GetScreenHeight() : 0};
    if (cApplication::GetHWND() && screen.right > 0 && screen.bottom > 0)
        cApplication::SetWindowSize(screen.right, screen.bottom);
    return screen;
}
} // namespace

int EngIoToolPlayIntroMovie(const char* file, tWindowHandle window, const tRect& rect, float skipDelay,
                            int unused, tMovieAbortCallback callback)
{
    if (FullScreen()) FitMainWindowToScreen();
    return PlayBinkMovie(file, window, rect, skipDelay, unused, callback);
}

int EngIoToolPlayMovieInGame(const char* file, float skipDelay, int unused, tMovieAbortCallback callback)
{
    tRect rect = {0, 0, ConsoleInt("r_width", 640), ConsoleInt("r_height", 480)};
    if (FullScreen()) rect = FitMainWindowToScreen();
    return PlayBinkMovie(file, cApplication::GetHWND(), rect, skipDelay, unused, callback);
}

void EngIoToolMovieReleaseResources() {}
