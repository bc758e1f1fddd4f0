// Loads a sound script held in memory into an engine, through the memory file the game's pack
// files also give.
#pragma once

#include "quorblet/file.h"
#include "sound/sound_engine.h"

#include <string>

namespace test
{
inline int LoadMemoryScript(cSoundEngine& engine, std::string text, const char* name)
{
    cMemFile* file = cMemFile::Create(0);
    file->Open(text.data(), static_cast<int64_t>(text.size()));
    const int loaded = engine.LoadScript(file, name, 1);
    file->Destroy();
    return loaded;
}
} // namespace test
