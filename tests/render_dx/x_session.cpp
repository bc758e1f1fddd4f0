/*
 * Runs Xvfb and shell tools on behalf of tests that draw in a real window. The server's
 * constructor starts Xvfb and waits for the display number on a pipe; given a display,
 * RunCurrentTestUnderX starts the same program again for the same test with a marker variable set,
 * and waits for it to end. The other helpers run shell commands or probe SDL, and report failure
 * through an empty result or false.
 */
#include "x_session.h"

#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace test
{
namespace
{
// The server writes its display number once it listens.
std::string ReadDisplay(int fd)
{
    std::string number;
    // Up to five seconds are allowed for each byte. A timeout, a closed pipe or the newline ends
    // the loop; no digits at all gives an empty string.
    pollfd wait{fd, POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 5000) == 1 && read(fd, &c, 1) == 1 && c != '\n')
        number += c;
    return number.empty() ? std::string() : ":" + number;
}
} // namespace

cVirtualXServer::cVirtualXServer()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    const std::string fd = std::to_string(pipeEnds[1]);
    // Without -noreset the server restarts whenever its last client leaves (the GL probe does),
    // and a connection made meanwhile fails.
    const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen",  "0",
                          "640x480x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The server now holds the one write end left, so if it exits early the read below sees the
    // pipe close instead of waiting out the timeout.
    close(pipeEnds[1]);
    if (m_pid) m_display = ReadDisplay(pipeEnds[0]);
    close(pipeEnds[0]);
}

cVirtualXServer::~cVirtualXServer()
{
    // m_pid is set just when the spawn succeeded. The waitpid below reaps the child, which would
    // otherwise stay as a zombie.
    if (!m_pid) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

bool HaveTool(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellQuoted(const std::string& text)
{
    return "'" + text + "'";
}

std::string FirstLine(const std::string& command)
{
    std::string line;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, pipe)) line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

bool HaveGlContext()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The context is already deleted; its pointer is just compared with null.
    return context != nullptr;
}

std::vector<uint32_t> ReadXWindow(const std::string& id, const std::string& folder, int width, int height)
{
    const std::string file = folder + "/window.rgb";
    EXPECT_EQ(std::system(("import -window " + id + " -depth 8 rgb:" + ShellQuoted(file)).c_str()), 0);
    const std::string bytes = ReadWholeFile(file);
    std::vector<uint32_t> pixels;
    // Three bytes a pixel: a 640 x 480 window must give 921600 bytes. The size_t cast keeps the
    // product out of int.
    if (bytes.size() != size_t(width) * height * 3) return pixels;
    for (size_t i = 0; i < bytes.size(); i += 3)
        pixels.push_back(0xFF000000u | (uint32_t(uint8_t(bytes[i])) << 16) |
                         (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]));
    return pixels;
}

// Must be called from a running test, whose name becomes the filter. The link to the program is
// resolved here, because inside the shell /proc/self/exe would name another process.
tChildRun RunCurrentTestUnderX(const std::string& display, const char* marker, const std::string& folder)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const std::string output = folder + "/child.txt";
    // The child runs this one test whole: it takes no shard and writes no report of the parent's.
    const std::string command =
        "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT DISPLAY=" + display +
        " SDL_VIDEODRIVER=x11 " + marker + "=1 timeout 120 " +
        ShellQuoted(std::filesystem::read_symlink("/proc/self/exe").string()) + " --gtest_filter=" + name +
        " >" + ShellQuoted(output) + " 2>&1";
    const int status = std::system(command.c_str());
    return {status, ReadWholeFile(output)};
}
} // namespace test
