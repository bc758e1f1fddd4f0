// The smallest game built against an installed engine, to check that the installed headers,
// library and package files are enough: it mounts a data folder, reads a file from it, runs a
// few frames of its own cApplication and shuts the engine down. Exit code 0 when all of that
// worked. Headless unless a display is set.
//
//   tiny_game DATA_FOLDER
#include "quorblet/application.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kFrames = 3;
constexpr int kShowNormal = 1;

// Counts its frames and ends after a few.
class cTinyGame : public cApplication
{
public:
    int MainLoop() override { return ++m_frames < kFrames; }
    int Frames() const { return m_frames; }

private:
    int m_frames = 0;
};

std::string ReadGreeting()
{
    cFile* file = fileManager->Open("greeting.txt", FILE_MODE_READ);
    if (!file) return "";
    std::string text(static_cast<size_t>(file->GetSize()), '\0');
    text.resize(static_cast<size_t>(file->Read(text.data(), file->GetSize())));
    fileManager->Close(file);
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return EXIT_FAILURE;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    cDebugSystem::Init();
    cDebugSystem::OpenDebugChannels();

    InitQuorblet();
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(argv[1], 0);
    const std::string greeting = ReadGreeting();

    cTinyGame game;
    game.Init(nullptr, nullptr, nullptr, kShowNormal, 1, nullptr);
    game.Run();
    const int frames = game.Frames();
    game.Done();
    cDebugSystem::CallShutdownFunctions();

    std::printf("tiny game: '%s', %d frames\n", greeting.c_str(), frames);
    return greeting.empty() || frames != kFrames ? EXIT_FAILURE : EXIT_SUCCESS;
}
