// cFXPS: storage, the tank, commands and the debug text.
#include "fx/fx_ps.h"

#include "quorblet/debug_system.h"
#include "quorblet/font.h"
#include "quorblet/fx_modifier.h"
#include "quorblet/render.h"
#include "quorblet/shader_manager.h"

cFXPS::cFXPS()
{
    m_nClassId = CLASSID_CFXPS;
    m_opt.burstPending = 1;
    m_opt.animLoop = 1;
}

cFXPS::~cFXPS()
{
    // Virtual calls made from a destructor do not reach a derived class, so a class that overrides
    // OnParticleRemoved gets no calls for particles still alive here.
    cFXPS::Destroy();
}

int cFXPS::Init()
{
    m_size.m_nClamp = m_opt.sizeLoop ? 0 : 1;
    m_color.m_nClamp = m_opt.colorLoop ? 0 : 1;
    // Each rectangle holds until the next key.
    m_rect.m_nInterp = 0;
    m_rect.m_nClamp = m_opt.animLoop ? 0 : 1;
    // Releases what an earlier Init left, so a repeated Init leaks neither the records nor the
    // tank.
    Destroy();
    const size_t count = static_cast<size_t>(m_nMaxParticles);
    m_pParticles =
        static_cast<tParticlePS*>(cDebugSystem::SafeMalloc(static_cast<int>(count * sizeof(tParticlePS))));
    if (m_nDrawType == PS_DRAW_LINES)
        m_pLineCopy =
            static_cast<tLineCopy*>(cDebugSystem::SafeMalloc(static_cast<int>(count * sizeof(tLineCopy))));
    m_nTank = render ? render->CreateParticleTank(m_nMaxParticles) : -1;
    m_nShader = shaderManager && m_szShader[0] ? shaderManager->GetShaderIndex(m_szShader) : -1;
    CallModHooks(FX_HOOK_INIT);
    // The reset comes last, once the storage exists and the modifiers have had their init hook.
    SendCmd(FX_CMD_RESET);
    return 0;
}

void cFXPS::Destroy()
{
    // Goes first, while the records still exist, so that OnParticleRemoved can read them. The
    // pointers and the tank index are cleared below, so a second Destroy finds nothing to release.
    ClearParticles();
    if (m_pParticles) cDebugSystem::SafeFree(m_pParticles);
    m_pParticles = nullptr;
    if (m_pLineCopy) cDebugSystem::SafeFree(m_pLineCopy);
    m_pLineCopy = nullptr;
    m_nLineCopies = 0;
    if (m_nTank >= 0 && render) render->DeleteParticleTank(m_nTank);
    m_nTank = -1;
}

void cFXPS::ClearParticles()
{
    // The count drops only after the loop, so each index is still valid when it is reported.
    for (int i = 0; i < m_nParticles; ++i)
        OnParticleRemoved(i);
    m_nParticles = 0;
    m_nLineCopies = 0;
}

void cFXPS::SetAnchor()
{
    m_fAnchorAge = m_fAge;
    m_vAnchorPos = m_vPos;
    m_vAnchorRot = m_vRot;
}

void cFXPS::SendCmd(int command)
{
    switch (command)
    {
    case FX_CMD_PLAY:
        // Playing on from a pause skips this: no new burst becomes due and the anchor stays. After
        // a stop, the anchor and the old place move to the present one, so the distance travelled
        // meanwhile does not count as emission path.
        if (m_nPlayState == FX_STOPPED || m_nPlayState == FX_REMOVED)
        {
            m_opt.burstPending = 1;
            SetAnchor();
            m_vOldPos = m_vPos;
            m_vOldRot = m_vRot;
        }
        BaseCommand(FX_CMD_PLAY);
        break;
    case FX_CMD_STOP:
        BaseCommand(FX_CMD_STOP);
        // Follows the base command so that the anchor takes whatever age that leaves behind. The
        // particles remain; only a reset clears them.
        SetAnchor();
        break;
    case FX_CMD_RESET:
        SendCmd(FX_CMD_STOP);
        BaseCommand(FX_CMD_RESET);
        m_fLightFactor = ComputeLightFactor(static_cast<int>(m_opt.lighting));
        ClearParticles();
        break;
    case FX_CMD_PAUSE:
    case FX_CMD_FREEZE:
        BaseCommand(command);
        break;
    default:
        break;
    }
}

bool cFXPS::LockTank()
{
    cRenderParticleTank* tank = render && m_nTank >= 0 ? render->GetParticleTank(m_nTank) : nullptr;
    if (!tank) return false;
    for (int channel = 0; channel < RENDER_PTANK_CHANNELS; ++channel)
    {
        if (tank->Lock(static_cast<_tRenderParticleTankFlag>(channel), m_lock[channel])) continue;
        // If the first channel fails nothing is locked yet; after a later failure the channels
        // locked so far must be let go. The flag is set only once all of them are held.
        if (channel > 0) tank->Unlock();
        return false;
    }
    m_bLocked = true;
    return true;
}

void cFXPS::UnlockTank()
{
    cRenderParticleTank* tank = render ? render->GetParticleTank(m_nTank) : nullptr;
    if (tank && m_bLocked) tank->Unlock();
    m_bLocked = false;
}

m4x4 cFXPS::Frame() const
{
    m4x4 frame;
    frame.AnglesToMat4x4(m_vRot.z, m_vRot.x, m_vRot.y);
    frame.SetRow(3, m_vPos);
    return frame;
}

// For example, an age of 3 in a life of 12 gives 0.25. Without a life the result stays 0, which
// avoids the division.
float cFXPS::EffectAge() const
{
    return m_fLife > 0.0f ? m_fAge / m_fLife : 0.0f;
}

void cFXPS::DrawDebugInfo(float x, float y, cFont* font)
{
    if (!font) return;
    cFXBase::DrawDebugInfo(x, y, font);
    // Red marks a full container, in which a new particle has no free slot.
    font->SetColor(m_nParticles == m_nMaxParticles ? 0xFFFF0000 : 0xFFFFFFFF);
    font->Printf(x, y + 36.0f, "container: %i / %i ", m_nParticles, m_nMaxParticles);
    // Shows the first debit key alone, not the value at the present age.
    if (m_debit.GetCount() > 0)
        font->Printf(x, y + 48.0f, "debit: %f", static_cast<double>(m_debit.GetValues(0)[0]));
}
