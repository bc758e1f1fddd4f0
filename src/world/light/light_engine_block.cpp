// The light block of the map's LIGHT chunk: ambient colour, light count, then each light's type
// and record. Every count and record is checked against the block's length before it is used.
#include "quorblet/light_engine.h"

#include "quorblet/debug_system.h"
#include "quorblet/light_kinds.h"
#include "quorblet/log_channels.h"

#include "world/light/light_record.h"
#include "world/light/static_light_grid.h"

#include <cstring>

using namespace light_record;

namespace
{
// Reads the static lights of a map block into the engine and writes them back in the same layout.
// Load checks the header, then hands the entries to ReadLights, which builds one light per entry,
// lets it read its own record and puts its surfaces in the stored on or off state. A single bad
// entry refuses the whole block: the result is 0 and Load calls Free again. Save does not check
// its buffer, so the caller must provide at least GetSize bytes.
constexpr int kBlockChannel = LOG_CHANNEL_LIGHTENGINE;
constexpr int kHeaderSize = 20; // ambient colour and light count
constexpr int kTypeSize = 4;
constexpr int kStraySize = 4; // GetSize's four bytes past what Save writes

std::unique_ptr<cBaseStaticLight> MakeLight(int32_t type)
{
    switch (type)
    {
    case LIGHT_POINT_RADIAL:
        return std::make_unique<cPointRadialLight>();
    case LIGHT_POINT_SPOT:
        return std::make_unique<cPointSpotLight>();
    case LIGHT_DIRECTIONAL:
        return std::make_unique<cDirectionalLight>();
    default:
        return nullptr;
    }
}
} // namespace

int cLightEngine::Load(const unsigned char* block, int length)
{
    Free();
    if (!block || length < kHeaderSize)
    {
        cDebugSystem::SendToLog(kBlockChannel, "Light block of %d bytes is too short\n", length);
        return 0;
    }
    m_ambient = GetColor(block);
    m_nAmbient = PackLightColor(m_ambient);
    // The colour fills the first 16 bytes, so the count sits at offset 16 and the entries start at
    // 20. The test below divides the remaining length instead of multiplying the count, so a huge
    // count cannot overflow its way past it.
    const int32_t count = Get<int32_t>(block + 16);
    // Every entry takes at least its type and a static record.
    if (count < 0 || count > (length - kHeaderSize) / (kTypeSize + cBaseStaticLight::STATIC_RECORD_SIZE))
    {
        cDebugSystem::SendToLog(kBlockChannel, "Light block: %d lights cannot fit in %d bytes\n", count,
                                length);
        return 0;
    }
    // ReadLights updates each light's appearance from m_fTime, so the load time has to be in place
    // before the call; the clock starts from zero afterwards.
    m_fTime = LOAD_TIME;
    const int read = ReadLights(block + kHeaderSize, length - kHeaderSize, count);
    m_fTime = 0.0f;
    if (!read) Free();
    // Build runs after a failed read too, so the grid follows the light array in both cases.
    m_pGrid->Build(m_staticLights, m_nDirectional);
    return read;
}

int cLightEngine::ReadLights(const unsigned char* entries, int length, int count)
{
    m_staticLights.reserve(size_t(count));
    int at = 0;
    for (int key = 0; key < count; ++key)
    {
        // Written as a subtraction because at never passes length; the four type bytes must be
        // there before Get reads them.
        if (length - at < kTypeSize)
        {
            cDebugSystem::SendToLog(kBlockChannel, "Light %d: the light block ends before it\n", key);
            return 0;
        }
        const int32_t type = Get<int32_t>(entries + at);
        std::unique_ptr<cBaseStaticLight> light = MakeLight(type);
        if (!light)
        {
            cDebugSystem::SendToLog(
                kBlockChannel, "Light %d has the unknown type %d; the light block is refused\n", key, type);
            return 0;
        }
        light->SetMap(m_pWorld);
        if (!light->Load(entries + at + kTypeSize, length - at - kTypeSize))
        {
            cDebugSystem::SendToLog(kBlockChannel, "Light %d: its record does not fit in the light block\n",
                                    key);
            return 0;
        }
        // The next entry is found from the size the light reports after loading, so GetSize must
        // agree with what its Load consumed.
        at += kTypeSize + light->GetSize();
        if (type == LIGHT_DIRECTIONAL) ++m_nDirectional;
        for (const cBaseStaticLight::tSurfacePair& pair : light->GetSurfaces())
            if (!light->PairValid(pair))
                cDebugSystem::SendToLog(kBlockChannel,
                                        "Light %d: surface %d bit %d is no lightmap mask bit; left alone\n",
                                        key, pair.surface, pair.bit);
        // From here the array owns the light and the local pointer is empty, so the rest of the
        // loop works through placed.
        cBaseStaticLight& placed = *m_staticLights.emplace_back(std::move(light));
        // A light without surfaces has nothing to switch: it is marked on whatever its record says
        // and skips the appearance update.
        if (!placed.GetSurfaceCount())
        {
            placed.m_nOn = 1;
            continue;
        }
        // The surfaces take the state the record holds.
        if (placed.m_nOn)
            placed.TurnOn();
        else
            placed.TurnOff();
        UpdateStaticLight(key);
    }
    return 1;
}

int cLightEngine::GetSize() const
{
    // With no lights this gives 20 + 4 = 24 bytes; each light adds its 4 type bytes and its own
    // record.
    int size = kHeaderSize + kStraySize;
    for (const auto& light : m_staticLights)
        size += kTypeSize + light->GetSize();
    return size;
}

void cLightEngine::Save(unsigned char* out) const
{
    PutColor(out, m_ambient);
    Put(out + 16, static_cast<int32_t>(m_staticLights.size()));
    unsigned char* at = out + kHeaderSize;
    for (const auto& light : m_staticLights)
    {
        Put(at, int32_t{light->m_nType});
        // The reserved word of the record is not written by the light; it is zero here.
        std::memset(at + kTypeSize, 0, size_t(light->GetSize()));
        light->Save(at + kTypeSize);
        at += kTypeSize + light->GetSize();
    }
    std::memset(at, 0, kStraySize);
}
