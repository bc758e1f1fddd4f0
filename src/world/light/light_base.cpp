// The record and the switching of the lights every level light shares.
#include "quorblet/light_base.h"

#include "quorblet/bsp_tree.h"

#include "world/light/light_color.h"
#include "world/light/light_record.h"

#include <algorithm>

using namespace light_record;

namespace
{
// Reads and writes the binary record shared by the level's lights and switches static lights on
// their surfaces. The record starts with the common fields, followed for static lights by a pair
// count, the surface and bit pairs, and a tail that the concrete kind handles through LoadTail and
// SaveTail. Load and Save must use the same offsets. Switching walks the loaded pairs and changes
// one bit in each surface's lightmap mask.
constexpr int kMaskBits = 8;

} // namespace

uint32_t PackLightColor(const tColor& c)
{
    // Colour (1, 0.5, 0) with alpha 1 packs to 0xFFFF7F00, as 0.5 * 255 is truncated to 127.
    return ColorByte(c.a) << 24 | ColorByte(c.r) << 16 | ColorByte(c.g) << 8 | ColorByte(c.b);
}

int cBaseLight::Load(const unsigned char* record, int size)
{
    if (size < BASE_RECORD_SIZE) return 0;
    m_vPosition = GetVect(record);
    m_color = GetColor(record + 12);
    m_fRange = Get<float>(record + 28);
    m_nStyle = Get<int32_t>(record + 32);
    m_nOn = Get<int32_t>(record + 36);
    // The initial value is kept apart from the current one, and Save writes the current one.
    m_nAppearance = m_nInitialAppearance = Get<int32_t>(record + 40);
    return 1;
}

void cBaseLight::Save(unsigned char* out) const
{
    PutVect(out, m_vPosition);
    PutColor(out + 12, m_color);
    Put(out + 28, m_fRange);
    Put(out + 32, int32_t{m_nStyle});
    Put(out + 36, int32_t{m_nOn});
    Put(out + 40, int32_t{m_nAppearance});
}

bool cBaseLight::NewFrame(int frame)
{
    // Asking again with the same frame number gives false, so a light is drawn once per frame.
    if (frame == m_nLastDrawnFrame) return false;
    m_nLastDrawnFrame = frame;
    return true;
}

int cBaseStaticLight::Load(const unsigned char* record, int size)
{
    if (size < STATIC_RECORD_SIZE) return 0;
    // Checked before any member changes, so a refused record leaves the light as it was. The sum
    // is done in 64 bits because a count of 300000000 times 8 no longer fits in 32.
    const int32_t count = Get<int32_t>(record + 48);
    // The pairs and the tail must lie inside the record's bytes.
    if (count < 0 || int64_t{count} * 8 + STATIC_RECORD_SIZE + TailSize() > size) return 0;
    if (!cBaseLight::Load(record, size)) return 0;
    m_surfaces.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        m_surfaces[size_t(i)] = {Get<int32_t>(record + STATIC_RECORD_SIZE + 8 * i),
                                 Get<int32_t>(record + STATIC_RECORD_SIZE + 8 * i + 4)};
    LoadTail(record + STATIC_RECORD_SIZE + 8 * count);
    return 1;
}

void cBaseStaticLight::Save(unsigned char* out) const
{
    cBaseLight::Save(out);
    // The buffer must have room for the fixed part, 8 bytes per pair and the tail; nothing here
    // checks its size.
    Put(out + 48, static_cast<int32_t>(m_surfaces.size()));
    unsigned char* pair = out + STATIC_RECORD_SIZE;
    for (const tSurfacePair& p : m_surfaces)
    {
        Put(pair, p.surface);
        Put(pair + 4, p.bit);
        pair += 8;
    }
    SaveTail(pair);
}

bool cBaseStaticLight::PairValid(const tSurfacePair& pair) const
{
    return m_pWorld && pair.surface >= 0 && size_t(pair.surface) < m_pWorld->Level().surfInfos.size() &&
           size_t(pair.surface) < m_pWorld->Level().surfs.size() && pair.bit >= 0 && pair.bit < kMaskBits;
}

void cBaseStaticLight::Switch(bool on)
{
    // The state is recorded for each style, but only style 1 goes on to touch the lightmap masks.
    m_nOn = on ? 1 : 0;
    if (m_nStyle != 1) return;
    for (const tSurfacePair& pair : m_surfaces)
    {
        if (!PairValid(pair)) continue;
        const int mask = m_pWorld->GetSurfLightmap(pair.surface);
        // Bit 3 gives 8: switching on turns mask 5 into 13, and switching off turns 13 back into
        // 5. The other lights' bits stay as they are.
        const int bit = 1 << pair.bit;
        // The tree marks a surface whose mask differs from its reference mask.
        m_pWorld->SetSurfLightmap(pair.surface, on ? (mask | bit) : (mask & ~bit));
    }
}

void cBaseStaticLight::TurnOn()
{
    Switch(true);
}

void cBaseStaticLight::TurnOff()
{
    Switch(false);
}

void cBaseStaticLight::Toggle()
{
    if (m_nOn)
        TurnOff();
    else
        TurnOn();
}
