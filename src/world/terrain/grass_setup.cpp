// Making the grass drawable: the wind table, the colour and fade ramps, the light colours, the
// size of the square, the per-octant blade orders, the mask, the shader and the 64 tanks.
#include "quorblet/debug_system.h"
#include "quorblet/light_base.h"
#include "quorblet/light_engine.h"
#include "quorblet/render.h"
#include "quorblet/shader_manager.h"
#include "quorblet/terrain_grass.h"
#include "world/terrain/grass_tank_lock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Wind strength along its path, a byte per eighth of the table.
constexpr uint8_t kWindNoise[128] = {
    167, 132, 96,  65,  45,  37,  36,  39,  41,  42,  44,  51,  63,  79,  95,  108, 119, 130, 143,
    158, 171, 179, 178, 172, 166, 166, 174, 187, 202, 212, 215, 211, 202, 190, 173, 150, 121, 89,
    62,  44,  40,  47,  61,  76,  90,  105, 122, 144, 169, 193, 211, 221, 224, 222, 216, 206, 190,
    166, 136, 106, 84,  75,  79,  93,  109, 124, 135, 144, 151, 156, 158, 154, 145, 134, 127, 126,
    133, 144, 154, 159, 160, 160, 164, 173, 184, 193, 197, 193, 185, 175, 163, 148, 128, 104, 78,
    57,  48,  52,  67,  87,  106, 120, 129, 136, 142, 146, 147, 142, 134, 125, 121, 122, 129, 136,
    140, 140, 139, 142, 154, 172, 194, 213, 225, 230, 230, 224, 213, 194,
};
// Degrees to radians over the noise's byte range: pi / 180 / 255.
constexpr float kNoiseToRadians = 6.8444286e-5f;

// The view direction (c, d) in x, z of each octant.
constexpr int kOctantDir[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {1, 1}, {-1, 1}, {0, -1}, {1, -1}, {-1, -1}};

// The curve passes through p1 at f = 0 and p2 at f = 1; the outer points p0 and p3 only shape its
// slope there, so neighbouring pieces join smoothly.
float CatmullRom(float p0, float p1, float p2, float p3, float f)
{
    return 0.5f * (2.0f * p1 + (p2 - p0) * f + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * f * f +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * f * f * f);
}

// The cast keeps the low eight bits after the shift: 0x112233 shifted by 8 gives 0x22.
uint8_t Channel(uint32_t packed, int shift)
{
    return uint8_t(packed >> shift);
}
} // namespace

// Stretches the 128 noise bytes to 1024 entries, eight per byte: entry 12 lies halfway between
// bytes 1 and 2. The entries are angles in radians, which UpdateAngle writes straight into the
// tanks; a noise value of 255 with amplitude 10 gives 10 degrees, about 0.175.
void cTerrainGrass::BuildWindTable() const
{
    for (int p = 0; p < 1024; ++p)
    {
        const int i = p / 8;
        const float f = float(p) / 8.0f - float(i);
        // Adding 128 keeps the index from going negative at i = 0, k = -1. The wrap joins the
        // table's end to its start, which UpdateAngle relies on when it takes its step modulo
        // 1024.
        auto noise = [i](int k) { return float(kWindNoise[(i + k + 128) % 128]); };
        m_fSin[p] = CatmullRom(noise(-1), noise(0), noise(1), noise(2), f) * float(m_settings.windAmplitude) *
                    kNoiseToRadians;
    }
}

void cTerrainGrass::BuildColourRamp()
{
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c)
        {
            const int64_t start = m_settings.rampStart[c], end = m_settings.rampEnd[c];
            // Dividing by 63 makes the first and last entries exactly the start and end colours.
            // From 40 to 200, entry 10 is 40 + 1600 / 63 = 65. The 64-bit operands keep the
            // difference and product from overflowing.
            m_colourRamp[size_t(i)][size_t(c)] = uint8_t(start + (end - start) * i / 63);
        }
}

void cTerrainGrass::TakeLightColours()
{
    // Without a light engine both colours keep their earlier values; without a static light only
    // the sun colour does.
    if (!lightEngine) return;
    const uint32_t ambient = lightEngine->GetAmbient();
    m_ambient[0] = Channel(ambient, 16);
    m_ambient[1] = Channel(ambient, 8);
    m_ambient[2] = Channel(ambient, 0);
    if (lightEngine->GetStaticLightsCount() < 1) return;
    const tColor& sun = lightEngine->GetStaticLight(0)->m_color;
    const float channels[3] = {sun.r, sun.g, sun.b};
    // Clamped as a float first, so that a channel brighter than 1 ends at 255 and the conversion
    // to an integer stays in range.
    for (int c = 0; c < 3; ++c)
        m_sunColour[c] = int32_t(std::clamp(channels[c] * 255.0f, 0.0f, 255.0f));
}

// The square's side and blades; a length set for all grass scales both, keeping the spacing.
int cTerrainGrass::SizeSquare()
{
    const double scale = m_fLength != 0.0f ? double(m_fLength) / double(m_settings.side) : 1.0;
    const double blades = scale * double(m_settings.bladesAcross);
    // The negated form rejects a NaN count too.
    if (!(blades >= GRASS_MIN_BLADES))
    {
        cDebugSystem::SendToLog(0, "Terrain grass: %g blades across are too few\n", blades);
        return 0;
    }
    if (blades > GRASS_MAX_BLADES)
        cDebugSystem::SendToLog(0, "Terrain grass: %g blades across cut to %d\n", blades, GRASS_MAX_BLADES);
    // Rounded down to a multiple of 7, so that whole cells fill the square: 100 blades become 98,
    // in cells of 14 by 14. The range is not reduced with it, so rounding or the upper limit
    // widens the spacing slightly or more.
    m_bladesAcross = std::min(int(blades), GRASS_MAX_BLADES) / 7 * 7;
    m_range = float(double(m_settings.side) * scale);
    m_halfBlades = m_bladesAcross / 2;
    m_spacing = m_range / float(m_bladesAcross);
    m_cellBlades = m_bladesAcross / 7;
    m_cellBladeCount = m_cellBlades * m_cellBlades;
    return 1;
}

// The fade by blade distance from the grow point: full within the inner part of the half
// square, falling linearly to nothing over its outer fade fraction.
void cTerrainGrass::BuildAlphaRamp()
{
    const int n = m_cellBlades;
    const float t = float(m_halfBlades), u = m_settings.fade;
    // UpdateAlpha indexes this by a blade's place in its cell plus an offset for the cell. Over
    // eight cells and any position of the grow point within a cell, that index runs from 0 to 9 *
    // n - 2.
    m_alphaRamp.resize(size_t(9 * n - 1));
    for (int j = 0; j < 9 * n - 1; ++j)
    {
        const float g = float(std::abs(j - 9 * n / 2));
        // With t = 49 and u = 0.5 the fade is full up to 24.5 blades and gone at 49; at 36 it is
        // about 0.53, or 135 with an alpha scale of 1.
        const float v = std::clamp(1.0f - (g - t * (1.0f - u)) / (t * u), 0.0f, 1.0f);
        // Load only checks that the alpha scale is finite, so the product must be clamped before
        // it becomes a byte.
        m_alphaRamp[size_t(j)] = uint8_t(std::clamp(v * m_settings.alphaScale * 255.0f, 0.0f, 255.0f));
    }
}

// Per octant, a cell's blades farthest along the octant's view direction first.
void cTerrainGrass::BuildOrders()
{
    const int n = m_cellBlades, count = m_cellBladeCount;
    // One block holds eight orders followed by their eight inverses. m_order and m_orderInverse
    // point into it, so resizing it means setting them again.
    m_orderStorage.assign(size_t(16 * count), 0);
    for (int k = 0; k < 8; ++k)
    {
        m_order[k] = m_orderStorage.data() + size_t(k * count);
        m_orderInverse[k] = m_orderStorage.data() + size_t((8 + k) * count);
        // A blade's index holds its column as the remainder and its row as the quotient. In a 3 by
        // 3 cell seen along (1, 1), blade 8 has key 4 and comes first, blade 0 has key 0 and comes
        // last.
        auto key = [&](int blade) { return kOctantDir[k][0] * (blade % n) + kOctantDir[k][1] * (blade / n); };
        std::iota(m_order[k], m_order[k] + count, uint16_t(0));
        std::stable_sort(m_order[k], m_order[k] + count, [&](int a, int b) { return key(a) > key(b); });
        // The inverse tells where a blade sits in an order. UpdateOrder needs it to find a blade's
        // particle under the old octant when it lays out the new one.
        for (int i = 0; i < count; ++i)
            m_orderInverse[k][m_order[k][i]] = uint16_t(i);
    }
}

int cTerrainGrass::LoadGrassShader()
{
    if (shaderManager)
    {
        m_shader = shaderManager->LoadShader(m_settings.shaderName);
        // The default shader is tried only when the one named in the settings fails to load.
        if (m_shader == -1) m_shader = shaderManager->LoadShader("DefaultFXShader");
    }
    if (m_shader != -1) return 1;
    cDebugSystem::SendToLog(0, "Terrain grass didn't find any suitable shader\n");
    return 0;
}

int cTerrainGrass::MakeTanks()
{
    if (!render) return 0;
    tVect2 centre{0.0f, m_settings.bladeHeight * 0.5f};
    for (tCell& cell : m_cells)
    {
        // Every tank has room for a full cell of blades, as the update loops run over
        // m_cellBladeCount particles.
        cell.tank = render->CreateParticleTank(m_cellBladeCount);
        cell.tankObject = cell.tank != -1 ? render->GetParticleTank(cell.tank) : nullptr;
        if (!cell.tankObject)
        {
            cDebugSystem::SendToLog(0, "Terrain grass: no particle tank of %d blades\n", m_cellBladeCount);
            return 0;
        }
        cRenderParticleTank& tank = *cell.tankObject;
        tank.SetDrawingParticleCount(m_cellBladeCount);
        tank.SetFlags(tank.GetFlags() | 1);
        const cGrassTankLock lock(&tank, {RENDER_PTANK_POSITION, RENDER_PTANK_SIZE, RENDER_PTANK_COLOR,
                                          RENDER_PTANK_ANGLE, RENDER_PTANK_UVRECT});
        // If the lock fails, the tank is kept without these starting values.
        if (lock.Locked())
            for (int i = 0; i < m_cellBladeCount; ++i)
            {
                lock.At<tVect3>(RENDER_PTANK_POSITION, i) = {0.0f, 0.0f, 0.0f};
                lock.At<tVect2>(RENDER_PTANK_SIZE, i) = {m_settings.bladeWidth, m_settings.bladeHeight};
                lock.At<uint32_t>(RENDER_PTANK_COLOR, i) = 0xFFFFFFFFu;
                lock.At<float>(RENDER_PTANK_ANGLE, i) = 0.0f;
                lock.At<tGrassRect>(RENDER_PTANK_UVRECT, i) = {0.0f, 0.0f, 1.0f, 1.0f};
            }
        tank.SetCenter(centre);
    }
    return 1;
}

// The order matters: SizeSquare sets the cell size that the fade ramp, scratch particles, phases,
// orders and tanks are all built from. Any failing step returns 0 and skips the rest. Much of this
// is derived from m_settings, so changed settings take effect here only when Init runs again.
int cTerrainGrass::Init()
{
    ReleaseRenderData();
    BuildWindTable();
    BuildColourRamp();
    TakeLightColours();
    if (!SizeSquare()) return 0;
    BuildAlphaRamp();
    m_scratch.assign(size_t(m_cellBladeCount), tParticle{});
    m_bladePhase.resize(size_t(m_cellBladeCount));
    // Spreads the blades over the wind table so that they do not sway as one: a random value of
    // 16384 gives phase 512. A phase of 1024 would act as 0, since UpdateAngle wraps the sum.
    for (uint16_t& phase : m_bladePhase)
        phase = uint16_t(Random() * 1024 / 32767);
    BuildOrders();
    if (!LoadMask()) return 0;
    SetMaskFactors();
    // The tanks are made only once a shader has been found.
    return LoadGrassShader() && MakeTanks();
}
