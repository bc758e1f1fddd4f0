// Small exported helpers for the game: settings registry values, system error texts, drive
// types, folder creation and full-screen movies. Every registry function logs its failures on the "APP"
// channel and returns 1 on success, 0 on failure.
#pragma once

#include "quorblet/registry.h"
#include "quorblet/window_types.h"

#include <cstdint>

// Creates or opens root\keyPath, creates or opens its subkey, and sets the value to text with
// its terminating zero.
int SetRegVal(tRegistryRoot root, const char* keyPath, const char* subKey, const char* name, uint32_t type,
              const char* text);
// Creates or opens root\keyPath and sets the value to text with its terminating zero.
int SetRegVal(tRegistryRoot root, const char* keyPath, const char* name, uint32_t type, const char* text);
// The same under the local-machine root with the string type.
int SetRegVal(const char* keyPath, const char* name, const char* text);

// Reads a value's type and bytes; size is the buffer size on entry and the data size on return.
int GetRegVal(tRegistryRoot root, const char* keyPath, const char* name, uint32_t* type, void* data,
              uint32_t* size);
int GetRegVal(const char* keyPath, const char* name, void* data, uint32_t* size);
// Reads a text value into at most size bytes, terminated when it fits.
int GetRegValA(tRegistryRoot root, const char* keyPath, const char* name, uint32_t* type, char* text,
               uint32_t size);

int DelRegVal(tRegistryRoot root, const char* keyPath, const char* name);
int DelRegVal(const char* keyPath, const char* name);

// The system's message for an error number in the user's language, with a line end; empty when
// the system has none. The text is static and shared by every call.
const char* TranslateError(int code);

// Drive types; the numbers are the documented ones.
constexpr unsigned kDriveUnknown = 0;
constexpr unsigned kDriveNoRootDir = 1;
constexpr unsigned kDriveFixed = 3;
// There are no drive letters here: drive C stands for the root of the file system (a fixed
// drive); every other letter has no root folder.
unsigned GetDriveTypeA(char letter);

// 1 when path is an enterable folder already or was created, else 0 (logged unless the path
// names a file). Neither folder function changes the current folder.
int IoToolMakeDirectory(const char* path);
// Creates every folder of path (at most 255 characters) that a '\' or '/' follows.
void MakeDirRec(const char* path);

// Asked once a frame of a movie after its skip delay; non-zero stops the movie.
using tMovieAbortCallback = int (*)();
// Plays a movie on window, scaled to rect; a key or mouse-button release stops it once skipDelay
// seconds have passed, as does callback (may be null). Without "r_windowed" the main window first
// covers the screen. Needs the render device; without it nothing plays. The player's result: 1
// when the movie ran to its end or was stopped, 0 when it could not play.
int EngIoToolPlayIntroMovie(const char* file, tWindowHandle window, const tRect& rect, float skipDelay,
                            int unused, tMovieAbortCallback callback);
// The same on the main window, scaled to ("r_width", "r_height"), or to the screen when
// "r_windowed" is 0.
int EngIoToolPlayMovieInGame(const char* file, float skipDelay, int unused, tMovieAbortCallback callback);
// Movies keep nothing between plays: nothing to release.
void EngIoToolMovieReleaseResources();
