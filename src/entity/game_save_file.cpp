// cGameSave's files and console commands: "NAME.sav" in the game's home folder.
#include "quorblet/byte_stream.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/game_save.h"
#include "quorblet/log_channels.h"
#include "quorblet/pak.h"

#include <string>

namespace
{
// Moves saved games between files and memory, and offers both directions as console commands. A
// name is checked before it becomes a path, and the whole game then passes through a memory stream
// on its way to or from the file. SaveFile and LoadFile return the outcome, and the commands log
// it.
constexpr size_t kMaxSaveName = 64;

// A plain name: no folders, no dots, nothing the file system reads specially.
bool ValidSaveName(const char* name)
{
    if (!name || !*name) return false;
    size_t length = 0;
    for (const char* c = name; *c; ++c, ++length)
    {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '_' || *c == '-';
        // Names of 64 characters pass; the 65th finds the length already at the limit.
        if (!plain || length >= kMaxSaveName) return false;
    }
    return true;
}

// In the game's home folder.
std::string SavePath(const char* name)
{
    const std::string file = std::string(name) + ".sav";
    return fileManager ? fileManager->GetInstallPath(file.c_str()) : file;
}

int ReadFile(const std::string& path, std::string& bytes)
{
    FILE* file = PakFopen(path.c_str(), "rb");
    if (!file) return 0;
    char buffer[4096];
    int got = 0;
    // Reading goes on until a call gives nothing more: 10000 bytes arrive as 4096, 4096 and 1808.
    while ((got = PakFread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, size_t(got));
    PakFclose(file);
    return 1;
}
} // namespace

int cGameSave::SaveFile(const char* name)
{
    if (!ValidSaveName(name)) return 0;
    cByteStream stream;
    // The game is complete in memory before the file is opened for writing, so a failing section
    // leaves an older save as it was.
    if (!Save(stream)) return 0;
    FILE* file = PakFopen(SavePath(name).c_str(), "wb");
    if (!file) return 0;
    const int size = int(stream.GetSize());
    const bool written = PakFwrite(stream.GetBuf(), 1, size, file) == size;
    // The close stands first in the condition so that it also runs after a short write; its own
    // failure counts as a failed save.
    return PakFclose(file) == 0 && written;
}

int cGameSave::LoadFile(const char* name)
{
    std::string bytes;
    if (!ValidSaveName(name) || !ReadFile(SavePath(name), bytes)) return 0;
    cByteStream stream;
    // The bytes are declared before the stream and so outlive it.
    stream.SetBuf(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()), -1);
    return Load(stream);
}

void cGameSave::CmdSave(const char* name)
{
    const int saved = SaveFile(name);
    // A null name fails the check in SaveFile and is logged as an empty text.
    cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME,
                            saved ? "Game saved as '%s'\n" : "Cannot save the game as '%s'\n",
                            name ? name : "");
}

void cGameSave::CmdLoad(const char* name)
{
    const int loaded = LoadFile(name);
    cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME,
                            loaded ? "Game '%s' loaded\n" : "Cannot load the game '%s'\n", name ? name : "");
}

void cGameSave::AddCommands(cConsole& console)
{
    console.AddMemberFunc("save", this, &cGameSave::CmdSave);
    console.AddMemberFunc("load", this, &cGameSave::CmdLoad);
}
