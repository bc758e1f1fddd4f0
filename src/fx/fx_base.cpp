// cFXBase: life cycles, the base part of the commands, modifier hooks, the light factor and the
// debug text.
#include "quorblet/fx_base.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/font.h"
#include "quorblet/fx_manager.h"
#include "quorblet/fx_modifier.h"
#include "quorblet/light_engine.h"
#include "quorblet/random.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cstdio>

// Runs the life an effect shares with others of its kind: play state, age against a randomly drawn
// life, repeat cycles, attached modifiers and a light factor. Commands go through SendCmd, and
// BaseCommand does the common part of them. An update can open with StartUpdate, which tells the
// caller whether to go on, or with AdvanceLife, which also ages the effect. The update and draw
// switches and counters are static, so one value serves all effects.
int cFXBase::m_bUpdate = 1;
int cFXBase::m_bDraw = 1;
int cFXBase::m_nUpdate = 0;
int cFXBase::m_nDraw = 0;
tVect3 cFXBase::t_vect3 = nullVect;
float cFXBase::t_float = 0.0f;
int cFXBase::t_int = 0;
uint32_t cFXBase::t_dword = 0;
uint8_t cFXBase::t_byte = 0;

namespace
{
constexpr float kLightProbeLength = 100.0f;
constexpr uint32_t kLightProbeFlags = 0x4001;
constexpr float kDarkestLight = 0.2f;

// Mean of the red, green and blue bytes, in 0 to 1.
float ColourLevel(uint32_t colour)
{
    // The top byte, alpha, is left out: 0xFFFF8000 gives (255 + 128 + 0) / 765, about 0.5.
    const float sum = static_cast<float>((colour >> 16 & 0xFF) + (colour >> 8 & 0xFF) + (colour & 0xFF));
    return sum / (3.0f * 255.0f);
}

struct tStatusText
{
    int status;
    const char* text;
    uint32_t colour;
};

constexpr tStatusText kStatusTexts[] = {
    {FX_PLAYING, "playing", 0xFF00A000}, {FX_STOPPED, "stopped", 0xFFFF3000},
    {FX_PAUSED, "paused", 0xFF0030FF},   {FX_FROZEN, "freezed", 0xFF00B0FF},
    {FX_REMOVED, "remove", 0xFFFFFFFF},
};
} // namespace

cFXBase::~cFXBase()
{
    // Destroy is virtual, but a derived part is gone by now: only the base's own runs.
    cFXBase::Destroy();
}

int cFXBase::Init()
{
    m_fLife = RandInRange(m_fLifeMin, m_fLifeMax);
    return 0;
}

// The effect owns its modifiers. Pointers and count are cleared so that a second call does
// nothing, which happens when a derived destructor has already called Destroy.
void cFXBase::Destroy()
{
    for (cModBase*& mod : m_pMods)
    {
        delete mod;
        mod = nullptr;
    }
    m_nMods = 0;
}

void cFXBase::SetName(const char* name)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
}

// On 1 the effect owns the modifier and will delete it; on 0, for null or a full list, it stays
// with the caller.
int cFXBase::AttachMod(cModBase* mod)
{
    if (!mod || m_nMods >= MAX_MODS) return 0;
    mod->m_pOwner = this;
    m_pMods[m_nMods++] = mod;
    return 1;
}

void cFXBase::BaseCommand(int command)
{
    switch (command)
    {
    case FX_CMD_PLAY:
        // Only a start from stopped or removed draws a new life. Playing on from paused or frozen
        // keeps both life and age.
        if (m_nPlayState == FX_STOPPED || m_nPlayState == FX_REMOVED)
            m_fLife = RandInRange(m_fLifeMin, m_fLifeMax);
        m_nPlayState = FX_PLAYING;
        break;
    case FX_CMD_STOP:
        m_fAge = 0.0f;
        m_nPlayState = FX_STOPPED;
        break;
    case FX_CMD_PAUSE:
        m_nPlayState = FX_PAUSED;
        break;
    case FX_CMD_RESET:
        // Calls BaseCommand rather than SendCmd, so a derived class sees one reset and no extra
        // stop.
        BaseCommand(FX_CMD_STOP);
        m_bbox = tAABB(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        m_vOldPos = m_vPos;
        m_vOldRot = m_vRot;
        m_fLastStep = 0.0f;
        break;
    case FX_CMD_FREEZE:
        m_nPlayState = FX_FROZEN;
        break;
    default:
        break;
    }
}

void cFXBase::AutoPlayOnce()
{
    if (!m_bAutoPlay) return;
    // Reset comes first because it leaves the effect stopped, and play draws a new life from that
    // state.
    SendCmd(FX_CMD_RESET);
    SendCmd(FX_CMD_PLAY);
    m_bAutoPlay = 0;
}

// Returns false when frozen or removed, meaning nothing more is to be done. A paused effect
// returns true but does not age.
bool cFXBase::AdvanceLife(float dt)
{
    AutoPlayOnce();
    if (m_nPlayState == FX_FROZEN || m_nPlayState == FX_REMOVED) return false;
    if (m_nPlayState == FX_PLAYING) m_fAge += dt;
    EndLifeWhenDue();
    return true;
}

// Returns -1 when the caller should carry on; 0 or 1 is the result the caller should return at
// once, 1 meaning removed.
int cFXBase::StartUpdate()
{
    ++m_nUpdate;
    if (!m_bUpdate) return 0;
    AutoPlayOnce();
    if (m_nPlayState != FX_PLAYING)
    {
        m_vOldPos = m_vPos;
        m_vOldRot = m_vRot;
    }
    if (m_nPlayState == FX_FROZEN) return 0;
    return m_nPlayState == FX_REMOVED ? 1 : -1;
}

// The cycles count the lives still to come after the present one: with 2, the effect plays three
// times. Stop sets the age to 0, so time beyond the end of a life is not carried over.
void cFXBase::EndLifeWhenDue()
{
    if (m_nPlayState != FX_PLAYING || m_fAge < m_fLife) return;
    SendCmd(FX_CMD_STOP);
    if (m_nLifeCycles > 0)
    {
        --m_nLifeCycles;
        SendCmd(FX_CMD_PLAY);
    }
}

// Turns stopped into removed and returns true for that one change; an effect already removed gives
// false.
bool cFXBase::FinishWhenStopped()
{
    if (m_nPlayState != FX_STOPPED) return false;
    m_nPlayState = FX_REMOVED;
    return true;
}

void cFXBase::CallModHooks(int hook, float dt)
{
    for (cModBase* mod : m_pMods)
    {
        if (!mod || !(mod->m_nHookMask & hook)) continue;
        // Init and draw are compared for equality, so pass one hook at a time; any other value
        // runs Update.
        if (hook == FX_HOOK_INIT)
            mod->Init();
        else if (hook == FX_HOOK_DRAW)
            mod->Draw();
        else
            mod->Update(dt);
    }
}

float cFXBase::ComputeLightFactor(int lighting) const
{
    float factor = 1.0f;
    if (lighting == FX_LIGHTING_NONE) return factor;
    // The light engine keeps no ambient of its own yet: the device's is the level's ambient.
    if (lightEngine && render) factor = ColourLevel(render->GetAmbient());
    cBspTree* level = fxManager ? fxManager->GetBsp() : nullptr;
    if (lighting == FX_LIGHTING_LIGHTMAP && level)
    {
        tRayHitInfo hit;
        const tVect3 down{0.0f, -1.0f, 0.0f};
        // A ray that misses, or a surface number outside the level's range, keeps the ambient
        // level as the factor.
        if (level->RayHit(m_vPos, down, kLightProbeLength, hit, kLightProbeFlags) == 1 && hit.surface >= 0 &&
            hit.surface < level->GetNumSurfaces())
            factor = ColourLevel(fxManager->GetSurfaceColor(hit.surface, hit.point));
    }
    // The floor applies to lit effects only, as unlit ones returned 1 above: a black ambient gives
    // 0.2.
    return std::max(factor, kDarkestLight);
}

void cFXBase::DrawDebugInfo(float x, float y, cFont* font)
{
    if (!font) return;
    font->SetScale(0.7f, 0.9f);
    font->SetColor(0xFFFFFFFF);
    font->Printf(x, y, "\"%s\"", m_szName);
    const tStatusText* status =
        std::find_if(std::begin(kStatusTexts), std::end(kStatusTexts),
                     [this](const tStatusText& entry) { return entry.status == m_nPlayState; });
    const bool known = status != std::end(kStatusTexts);
    font->SetColor(known ? status->colour : 0xFFFFFFFF);
    font->Printf(x, y + 12.0f, "%s", known ? status->text : "");
    font->SetColor(0xFFFFFFFF);
    font->Printf(x, y + 24.0f, "life: %.1f / %.1f x %i ", m_fAge, m_fLife, m_nLifeCycles);
}

float RandInRange(float minimum, float maximum)
{
    return minimum + static_cast<float>(Rand()) / 32767.0f * (maximum - minimum);
}

// Widens b to enclose a as well. Since b's own corners count, it must start as a real box.
void GrowBoxByBox(const tAABB& a, tAABB& b)
{
    b.min = {std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)};
    b.max = {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)};
}

// Each factor scales a column, not a row: {2, 1, 1} doubles column 0 of the first three rows. Row
// 3 and column 3 stay as they are.
void ScaleMatrixAxes(const tVect3& scale, m4x4& matrix)
{
    const float factors[3] = {scale.x, scale.y, scale.z};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            matrix[row][column] *= factors[column];
}
