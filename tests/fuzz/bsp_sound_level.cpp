// Fuzzes the reader of a level's sound entries: any environment chunk gives whole entries, each
// with a readable name, or none at all.
#include "../world/extra_chunks.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "support/fuzz_seeds.h"
#include "world/bsp/bsp_sound_level.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
std::string EnvSeed(int32_t count, int32_t kind, const std::string& name)
{
    test::cBody body;
    body.Put(count);
    for (int32_t i = 0; i < count; ++i)
    {
        body.Put(kind).Put(static_cast<int32_t>(name.size()));
        body.bytes += name;
        body.Put(tVect3{1.0f, 2.0f, 3.0f});
    }
    return body.bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cDebugSystem::AddChannel(39, "BSP");
    cDebugSystem::OpenChannel(39, 0);
    test::WriteFuzzSeeds({EnvSeed(1, 1, "hall"), EnvSeed(3, 0, "hum"), EnvSeed(0, 0, "")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cBspTree tree;
    tree.EditLevel().keptChunks.emplace_back(CHUNK_ENV, std::vector<uint8_t>(data, data + size));
    cBspSoundLevel level(tree);
    size_t names = 0;
    for (int i = 0; i < level.GetSoundEntryCount(); ++i)
        names += std::strlen(level.GetSoundEntry(i).name);
    if (names > size) __builtin_trap(); // a name is never longer than the chunk
    return 0;
}
