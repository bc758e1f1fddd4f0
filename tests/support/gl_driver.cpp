#include "gl_driver.h"

#include <SDL.h>

namespace test
{
void KeepGlDriverLoaded()
{
    // Both are reference counted: the engine's own init and quit calls keep working as before.
    static const bool loaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)loaded;
}
} // namespace test
