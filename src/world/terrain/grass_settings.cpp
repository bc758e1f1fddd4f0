// The grass chunk (map chunk 26): the version float, then the settings block, whole in version
// 4.0 and its first 528 bytes in the old 3.15 form. Read whole and checked before it is taken.
#include "quorblet/debug_system.h"
#include "quorblet/terrain_grass.h"

#include <cmath>
#include <cstring>

namespace
{
bool Terminated(const char (&name)[256])
{
    return std::memchr(name, 0, sizeof name) != nullptr;
}

// A reason the settings cannot be drawn, or null. Spacing, fades and wind steps divide by the
// side, the fade and the wind period; the blade count bounds every table; the alpha scale ends
// up in a byte.
const char* Unusable(const tGrassSettings& s)
{
    if (!Terminated(s.shaderName) || !Terminated(s.maskName)) return "unterminated name";
    if (!std::isfinite(s.side) || s.side <= 0.0f) return "side of the square";
    if (s.bladesAcross < GRASS_MIN_BLADES || s.bladesAcross > GRASS_MAX_BLADES) return "blades across";
    if (!std::isfinite(s.fade) || s.fade <= 0.0f) return "fade fraction";
    if (s.windPeriod < 1) return "wind period";
    if (!std::isfinite(s.alphaScale)) return "alpha scale";
    return nullptr;
}
} // namespace

int cTerrainGrass::Load(const uint8_t* body, size_t size)
{
    float version = 0.0f;
    if (!body || size < sizeof version)
    {
        cDebugSystem::SendToLog(0, "ERROR: damaged grass chunk: %zu bytes\n", size);
        return 0;
    }
    std::memcpy(&version, body, sizeof version);
    cDebugSystem::SendToLog(0, "version %.2f\n", double(version));
    const bool old = version == GRASS_OLD_VERSION;
    if (version != GRASS_VERSION && !old)
    {
        cDebugSystem::SendToLog(0, "Invalid grass version ! File version %f build version %f\n",
                                double(version), double(GRASS_VERSION));
        return 0;
    }
    const size_t stored = old ? GRASS_OLD_SETTINGS_BYTES : GRASS_SETTINGS_BYTES;
    if (size - sizeof version < stored)
    {
        cDebugSystem::SendToLog(0, "ERROR: damaged grass chunk: %zu bytes\n", size);
        return 0;
    }
    tGrassSettings settings; // the defaults stand for what the old form lacks
    std::memcpy(&settings, body + sizeof version, stored);
    if (const char* reason = Unusable(settings))
    {
        cDebugSystem::SendToLog(0, "ERROR: damaged grass chunk: %s\n", reason);
        return 0;
    }
    if (old) cDebugSystem::SendToLog(0, "old grass\n");
    m_version = version;
    m_settings = settings;
    return 1;
}

void cTerrainGrass::Save(std::vector<uint8_t>& out) const
{
    const uint8_t* version = reinterpret_cast<const uint8_t*>(&m_version);
    const uint8_t* settings = reinterpret_cast<const uint8_t*>(&m_settings);
    out.insert(out.end(), version, version + sizeof m_version);
    out.insert(out.end(), settings, settings + sizeof m_settings);
}
