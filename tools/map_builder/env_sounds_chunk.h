// The level's environment sounds (its ENV chunk): sounds placed at points of the map, which the
// sound engine gathers by the zone each point lies in. Description lines:
//   sound KIND NAME x y z   kind 1 names the zone's reverb preset; any other kind (0 in practice)
//                           an ambient sound, the sound script's function of that name, that
//                           plays while a listener is in the zone
#pragma once

#include "light_block_writer.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace mapbuilder
{
struct tEnvSound
{
    int32_t kind = 0;
    std::string name;
    tVect3 position{0.0f, 0.0f, 0.0f};
};

// The rest of a "sound" line; false without its five words, with a bad number or with more words.
inline bool ParseSoundLine(std::istringstream& words, std::vector<tEnvSound>& out)
{
    tEnvSound sound;
    if (!(words >> sound.kind >> sound.name >> sound.position.x >> sound.position.y >> sound.position.z))
        return false;
    std::string extra;
    if (words >> extra) return false;
    out.push_back(std::move(sound));
    return true;
}

// The chunk's body: the count, then each sound's kind, name length, name (no terminator) and position.
inline std::vector<uint8_t> EnvSoundsChunk(const std::vector<tEnvSound>& sounds)
{
    std::vector<uint8_t> out;
    lightblock::Put(out, static_cast<int32_t>(sounds.size()));
    for (const tEnvSound& sound : sounds)
    {
        lightblock::Put(out, sound.kind);
        lightblock::Put(out, static_cast<int32_t>(sound.name.size()));
        out.insert(out.end(), sound.name.begin(), sound.name.end());
        lightblock::PutVect(out, sound.position);
    }
    return out;
}
} // namespace mapbuilder
