// The sample game: starts the engine in the order its subsystems need, runs frames until the
// window is closed, Escape is pressed or the frame limit is reached, and tears everything down
// through the shutdown list.
//
//   vorz_game [-frames N] [-data FOLDER] [-console] [-render null] [-exec LINE] [-level NAME]
//             [-campath N[:FRAMES]] [-server [PORT]] [-connect HOST:PORT]   (sample_net.h)
//
// Frames are drawn on the Direct3D device; with "-render null" they go through the render
// interface on the device that draws nothing. The last line printed names the device and the
// frames drawn. "-exec" queues the commands of LINE (";" between them) as typed console input
// (for example "screenshot"); what the console prints goes to standard output too while its view
// is closed.
// Without a display it runs on SDL's offscreen video driver, for 120 frames unless told otherwise.
// The frames show the model viewer (sample_viewer.h) or, with "-level", the game played in the level
// (sample_level.h); "help" lists the console commands.
// "-campath" follows a timed camera path through the level "rooms", reports and ends
// (sample_camera_path.h).
// The data folder ("data" in the working folder by default) is created when missing and
// mounted as the game's home folder; the console settings are saved to its "Cfg\console.cfg".
#include "sample_application.h"
#include "sample_camera_path.h"
#include "sample_content.h"
#include "sample_input_script.h"
#include "sample_net.h"
#include "sample_options.h"
#include "sample_render.h"
#include "sample_scripts.h"
#include "sample_sound.h"

#include "quorblet/cmd_line.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/input.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kAppChannel = 4;
constexpr int kOffscreenFrames = 120;
constexpr int kShowNormal = 1;

// The command line as one text, each argument quoted so that blanks inside it survive.
std::string JoinArguments(int argc, char** argv)
{
    std::string text;
    for (int i = 0; i < argc; ++i)
        text += (i ? " \"" : "\"") + std::string(argv[i]) + "\"";
    return text;
}

bool Headless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::string(driver) == "offscreen") return true;
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return false;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return true;
}

// Whether the video system can give an OpenGL context at all, which the Direct3D device needs:
// without one the device cannot start, which is no fault of the device.
bool HaveGlContext()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return context != nullptr;
}

int FrameLimit(const tSampleOptions& options, bool headless)
{
    if (options.frames >= 0) return options.frames;
    if (options.cameraPath) return 0; // the path ends the game
    return headless ? kOffscreenFrames : 0;
}

// The data folder made absolute, created with its "Cfg" and "Scripts" folders when missing.
std::string DataFolder(const std::string& folder)
{
    std::error_code error;
    for (const char* sub : {"Cfg", "Scripts"})
    {
        std::filesystem::create_directories(std::filesystem::path(folder) / sub, error);
        if (error)
            std::fprintf(stderr, "cannot create %s/%s: %s\n", folder.c_str(), sub, error.message().c_str());
    }
    return std::filesystem::absolute(folder, error).string();
}

// Queues each command of the line (";" between them) as typed console input: one by one, so that
// a line longer than one console entry runs whole.
void QueueTypedCommands(const std::string& line)
{
    size_t start = 0;
    while (start < line.size())
    {
        const size_t end = std::min(line.find(';', start), line.size());
        const std::string command = line.substr(start, end - start);
        if (command.find_first_not_of(' ') != std::string::npos) console->Exec(command.c_str(), 1);
        start = end + 1;
    }
}

// Saves the console settings, saying so when the file cannot be written.
void SaveSettings(const std::string& data)
{
    const std::string path = data + "/Cfg/console.cfg";
    FILE* probe = std::fopen(path.c_str(), "a");
    if (!probe)
    {
        std::fprintf(stderr, "settings not saved: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    std::fclose(probe);
    console->Save(path.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    tSampleOptions options;
    std::string problem;
    if (!ParseSampleOptions(argc, argv, options, problem))
    {
        std::fprintf(
            stderr,
            "vorz_game: %s\nusage: vorz_game [-frames N] [-data FOLDER] [-console] [-render null] "
            "[-exec LINE] [-level NAME] [-campath N[:FRAMES]] [-server [PORT]] [-connect HOST:PORT]\n",
            problem.c_str());
        return 2;
    }
    for (const std::string& warning : options.warnings)
        std::fprintf(stderr, "vorz_game: %s\n", warning.c_str());
    const bool headless = Headless();
    if (!options.nullRender && !HaveGlContext()) std::printf("no GL context for the DX device\n");
    cDebugSystem::Init();
    cDebugSystem::OpenDebugChannels();
    cDebugSystem::m_bInited = 1;

    InitQuorblet();
    InitCOM();
    // "-exp": the script system writes its export table at start-up, which the viewer's scripts are
    // compiled against right after.
    InitCmd((JoinArguments(argc, argv) + " \"-exp\"").c_str());
    InitPakFileManager(".zip", 2);
    const std::string data = DataFolder(options.data);
    fileManager->AddHomeDirectory(data.c_str(), 0);
    PrepareSampleContent(data.c_str());
    InitConsole();
    // "-exec help" and the like show their output while the console view is closed.
    console->EchoWhileClosed(stdout);
    StartSampleScripts();

    cSampleRender renderer;
    cSampleCameraPath cameraPath;
    cSampleInputScript inputScript;
    cSampleApplication application(FrameLimit(options, headless), &renderer, &inputScript, &cameraPath);
    application.Init(nullptr, nullptr, nullptr, kShowNormal, 1, nullptr);
    if (!renderer.Start(cApplication::GetHWND(), options.nullRender ? 0 : 1))
        std::printf("no render device\n");
    // Sound before the level: the level hands the sound manager its sound zones as it loads.
    StartSampleSound(data, cApplication::GetHWND());
    if (!options.level.empty() && !renderer.StartLevel(data, options.level))
        std::printf("level %s not drawn\n", options.level.c_str());
    InputInit(cApplication::GetHWND(), cApplication::GetHINSTANCE(), 1);
    inputScript.Start();
    const bool netStarted = StartSampleNet(options.net);
    cameraPath.AddCommands();
    if (options.cameraPath) cameraPath.Start(options.cameraPath, options.cameraPathFrames, true);
    QueueTypedCommands(options.exec);
    cDebugSystem::SendToLog(kAppChannel, "Sample running%s; Escape or closing the window ends it\n",
                            headless ? " offscreen" : "");

    if (netStarted) application.Run();
    inputScript.Stop();
    StopSampleNet();
    StopSampleSound();
    cameraPath.RemoveCommands();
    cDebugSystem::SendToLog(kAppChannel, "%d frames\n", application.GetFrames());
    SaveSettings(data);
    std::printf("%d frames drawn on the %s device\n", renderer.GetFramesDrawn(), renderer.GetDeviceName());
    renderer.Stop();
    application.Done();
    cDebugSystem::CallShutdownFunctions();

    char folder[PATH_MAX];
    std::printf("debug.log written to %s/%s\n", getcwd(folder, sizeof folder) ? folder : ".",
                cDebugSystem::m_szLogFile);
    return EXIT_SUCCESS;
}
