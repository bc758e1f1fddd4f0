// Stand-in for the movie SDK: the calls the engine's movie player and video textures make.
// Any container and codec FFmpeg recognises opens (a ".bik" name may hold another container);
// sound is never decoded. Frames are numbered from 1; every call runs on the caller's thread.
#pragma once

#include <cstdint>

struct tBinkMovie;
using tBinkHandle = tBinkMovie*;

// What BinkGetSummary reports of an open movie.
struct tBinkSummary
{
    uint32_t width;
    uint32_t height;
    uint32_t frames;
    uint32_t frameRate; // frames per frameRateDivisor seconds
    uint32_t frameRateDivisor;
};

constexpr uint32_t kBinkSoundOff = 0x00004000u; // open flag: the movie plays silent

// Copy types: how BinkCopyToBuffer writes a pixel. -1 means "no copy for this surface".
constexpr int kBinkCopyNone = -1;
constexpr int kBinkCopy32 = 3;   // 4 bytes blue, green, red, 255 (the X8R8G8B8 / A8R8G8B8 layout)
constexpr int kBinkCopy565 = 10; // 16-bit red 5, green 6, blue 5, little-endian

// Opens a movie: null when the file is missing, not a movie, or its first frame does not decode
// (the reason is logged and kept for BinkGetError). The first frame is current. The name is an
// engine or disk path, resolved case-insensitively with either separator.
tBinkHandle BinkOpen(const char* name, uint32_t flags);
void BinkClose(tBinkHandle movie);
void BinkGetSummary(tBinkHandle movie, tBinkSummary* summary);
uint32_t BinkGetCurrentFrame(tBinkHandle movie);

// Decodes the current frame; 0 when done, else the error is kept for BinkGetError and there is
// no picture to copy until a frame decodes again.
int BinkDoFrame(tBinkHandle movie);
// Makes the next frame current; after the last one the first comes again.
void BinkNextFrame(tBinkHandle movie);
// 1 while the current frame's time has not come yet (and always while paused), else 0.
int BinkWait(tBinkHandle movie);
// Makes the frame current (clamped to the movie) and restarts the clock on it.
void BinkGoto(tBinkHandle movie, uint32_t frame);
// Pauses (nonzero) or resumes the clock; returns the new state.
int BinkPause(tBinkHandle movie, int pause);

// Copies the decoded frame into a locked buffer at (x, y): at most destHeight - y rows and as
// many columns as destPitch leaves room for. 0 when copied, nonzero when nothing was (also when
// the last BinkDoFrame failed).
int BinkCopyToBuffer(tBinkHandle movie, void* dest, int destPitch, uint32_t destHeight, uint32_t x,
                     uint32_t y, int copyType);
// The copy type for a surface of the given pixel-format number (21 A8R8G8B8, 22 X8R8G8B8,
// 23 R5G6B5), or kBinkCopyNone.
int BinkDX8SurfaceType(uint32_t surfaceFormat);

// The last error text of any movie; empty when there was none.
const char* BinkGetError();
