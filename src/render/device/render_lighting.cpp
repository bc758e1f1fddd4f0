// cRender: light slots and their grouping by type, fog, the gamma/contrast/brightness settings
// and the capability globals of the shader scripts.
#include "quorblet/render.h"

#include "quorblet/lua_engine.h"

#include <algorithm>

namespace
{
// The Lua globals in the order they are set, with the capability word each comes from.
struct tCapabilityGlobal
{
    const char* name;
    // Index into m_caps.word, not the value itself; the value is read when the globals are
    // exported.
    int word;
};
constexpr tCapabilityGlobal kCapabilityGlobals[] = {
    {"bCapsCubeMap", RENDER_CAP_CUBEMAP},
    {"bCapsMipCubeMap", RENDER_CAP_MIP_CUBEMAP},
    {"bCapsTexturePowOfTwo", RENDER_CAP_TEXTURE_POW2},
    {"bCapsSquareTexture", RENDER_CAP_TEXTURE_SQUARE},
    {"bCapsTnl", RENDER_CAP_TNL},
    {"bCapsWBuffer", RENDER_CAP_WBUFFER},
    {"bCapsEnvBumpMap", RENDER_CAP_ENV_BUMP},
    {"bCapsLumEnvBumpMap", RENDER_CAP_LUM_ENV_BUMP},
    {"nCapsTextureMaxWidth", RENDER_CAP_TEXTURE_MAX_WIDTH},
    {"nCapsTextureMaxHeight", RENDER_CAP_TEXTURE_MAX_HEIGHT},
    {"nCapsTextureMaxAspectRatio", RENDER_CAP_TEXTURE_MAX_ASPECT},
    {"nCapsMaxStages", RENDER_CAP_MAX_STAGES},
    {"nCapsTextureMemory", RENDER_CAP_TEXTURE_MEMORY},
    {"bCapsProjectiveTextures", RENDER_CAP_PROJECTIVE_TEXTURES},
    {"bCapsCompressedTextures", RENDER_CAP_COMPRESSED_TEXTURES},
    {"bCapsPostProcessing", RENDER_CAP_POSTPROCESSING},
};

// The array must hold at least three floats, one for each colour channel.
void SetAll(float* channels, float value)
{
    std::fill(channels, channels + 3, value);
}
void SetEach(float* channels, float r, float g, float b)
{
    channels[0] = r;
    channels[1] = g;
    channels[2] = b;
}
} // namespace

// --- lights ---

void cRender::SetLight(int slot, const tRenderLight& light)
{
    if (slot < 0 || slot >= RENDER_LIGHT_SLOTS)
    {
        cDebugSystem::SendToLog(21, "SetLight: no light slot %d\n", slot);
        return;
    }
    // Storing a light does not regroup the slots. The lists by type follow only when ApplyLights
    // runs.
    m_lights[slot] = light;
}

// Rebuilds the slot lists by type from nothing. With types 1, 0, 1 in slots 0 to 2, type 1 lists
// slots 0 and 2 and type 0 lists slot 1.
void cRender::ApplyLights(int count)
{
    std::fill(std::begin(m_nLightTypeCount), std::end(m_nLightTypeCount), 0);
    // A count above the number of slots is cut to it, and a zero or negative count leaves the
    // lists empty.
    for (int slot = 0; slot < std::min(count, static_cast<int>(RENDER_LIGHT_SLOTS)); ++slot)
    {
        const int type = m_lights[slot].type;
        if (type < 0 || type >= RENDER_LIGHT_TYPES)
        {
            cDebugSystem::SendToLog(21, "ApplyLights: light %d has no type %d\n", slot, type);
            continue;
        }
        m_lightTypeList[type][m_nLightTypeCount[type]++] = static_cast<uint16_t>(slot);
    }
}

void cRender::SetAmbient(const tColor& colour)
{
    // The conversion cuts off the fraction, so 1.0 gives 255 and 0.5 gives 127. Channels must lie
    // in 0 to 1, or they spill into the neighbouring bytes.
    const auto byte = [](float channel) { return static_cast<unsigned>(static_cast<int>(channel * 255.0f)); };
    m_nAmbient = byte(colour.a) << 24 | byte(colour.r) << 16 | byte(colour.g) << 8 | byte(colour.b);
}

// --- fog ---

void cRender::EnableFog(unsigned colour, float start, float end)
{
    // What is already batched has to be drawn with the old fog, so the flush comes before the
    // fields change. Repeating the current settings costs no flush.
    if (!(m_bFog && colour == m_nFogColor && start == m_fFogStart && end == m_fFogEnd)) Flush();
    m_nFogColor = colour;
    m_fFogStart = start;
    m_fFogEnd = end;
    m_bFog = 1;
}

void cRender::DisableFog()
{
    if (m_bFog) Flush();
    m_bFog = 0;
}

// --- gamma, contrast, brightness ---

void cRender::SetGamma(int setting)
{
    const float g = static_cast<float>(std::clamp(setting, 0, 100));
    // The pieces meet at 50 and 75: settings 0, 50, 75 and 100 give 0.5, 1, 2 and 6. The
    // reciprocal is stored, here 2, 1, 0.5 and about 0.17.
    const float a = g < 50.0f    ? g * 0.01f + 0.5f
                    : g <= 75.0f ? (g - 25.0f) * 0.04f
                                 : (g - 75.0f) * 0.16f + 2.0f;
    SetAll(m_gamma, 1.0f / a);
}

void cRender::SetContrast(int setting)
{
    const float c = static_cast<float>(std::clamp(setting, 0, 100));
    // Settings 0, 25, 50, 75 and 100 give -1, 0, 1, 2 and 6, stored without a reciprocal.
    SetAll(m_contrast, c <= 75.0f ? (c - 25.0f) * 0.04f : (c - 75.0f) * 0.16f + 2.0f);
}

void cRender::SetBrightness(int setting)
{
    // The range goes up to 200 here: 0 gives -0.5, 50 gives 0 and 200 gives 1.5.
    const float b = static_cast<float>(std::clamp(setting, 0, 200));
    SetAll(m_brightness, (b - 50.0f) * 0.01f);
}

// Stores the values as given, with no clamp and no reciprocal.
void cRender::SetGamma(float r, float g, float b)
{
    SetEach(m_gamma, r, g, b);
}

void cRender::SetContrast(float r, float g, float b)
{
    SetEach(m_contrast, r, g, b);
}

void cRender::SetBrightness(float r, float g, float b)
{
    SetEach(m_brightness, r, g, b);
}

void cRender::SetGammaDefaults()
{
    // 1.0 matches setting 50 for gamma and contrast, but setting 150 for brightness.
    SetAll(m_gamma, 1.0f);
    SetAll(m_contrast, 1.0f);
    SetAll(m_brightness, 1.0f);
}

// --- capabilities ---

void cRender::ExportRenderCapability(lua_State* L)
{
    if (!L) return;
    for (const tCapabilityGlobal& global : kCapabilityGlobals)
    {
        // Flags are exported as numbers too. Lua treats 0 as true, so a script has to compare them
        // with 0.
        lua_pushnumber(L, m_caps.word[global.word]);
        lua_setglobal(L, global.name);
    }
}
