// What a test needs to draw in a real window under X: a virtual X server of its own, the command
// line tools that act as the window manager and read the screen, and a copy of the running test
// program started inside that server (a program's video driver is fixed for its life).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
// Xvfb started for as long as this lives; Display() is empty when none could be started.
class cVirtualXServer
{
public:
    cVirtualXServer();
    ~cVirtualXServer();
    cVirtualXServer(const cVirtualXServer&) = delete;
    cVirtualXServer& operator=(const cVirtualXServer&) = delete;

    const std::string& Display() const { return m_display; }

private:
    int m_pid = 0;
    std::string m_display;
};

// Whether a command of that name is on the search path.
bool HaveTool(const char* name);
// Text quoted for the shell (no single quotes inside).
std::string ShellQuoted(const std::string& text);
// The first line a shell command prints, or empty.
std::string FirstLine(const std::string& command);
// Whether the video driver in use gives an OpenGL context at all.
bool HaveGlContext();

// The pixels of an X window as the server shows them (0xFFRRGGBB, rows top first), read with
// ImageMagick's import through a file in folder; empty when its size is not width x height.
std::vector<uint32_t> ReadXWindow(const std::string& id, const std::string& folder, int width, int height);

struct tChildRun
{
    int status;         // as std::system reports it
    std::string output; // standard output and error
};
// Runs the current test alone in a copy of this program on the display with SDL's X driver, with
// the variable marker set so that the copy knows it is the one to draw.
tChildRun RunCurrentTestUnderX(const std::string& display, const char* marker, const std::string& folder);
} // namespace test
