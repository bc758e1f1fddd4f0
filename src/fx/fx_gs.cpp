// cFXGS: the model pool, the commands, drawing and the effect's life around its particles.
#include "fx/fx_gs.h"

#include "fx/fx_geometric.h"

#include "quorblet/debug_system.h"
#include "quorblet/font.h"
#include "quorblet/fx_manager.h"
#include "quorblet/fx_modifier.h"
#include "quorblet/log_channels.h"
#include "quorblet/model.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_skin.h"
#include "quorblet/render.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cstring>

// Keeps an effect's particles in a flat array whose first m_nParticles entries are live, and hands
// model instances back and forth between those entries and a pool. Init allocates the array, sizes
// the pool to match and resets the effect; until then Draw has no array and returns -1. SendCmd
// starts, stops and resets, and marks an anchor of age and pose from which later emission is
// measured. Destroy sends the particles' models through the pool before emptying it, so both sets
// are released in one place.
cFXGS::cFXGS()
{
    m_nClassId = CLASSID_CFXGS;
}

cFXGS::~cFXGS()
{
    cFXGS::Destroy();
}

void cFXGS::SetModelNames(const char* const* names, int count)
{
    m_nModelNames = 0;
    for (int i = 0; i < count && m_nModelNames < MAX_MODELS; ++i)
        if (names[i] && names[i][0]) m_modelNames[m_nModelNames++] = names[i];
}

void cFXGS::SetAnimation(const char* clip)
{
    if (clip && clip[0]) m_animation = clip;
}

cModel* cFXGS::TakeModel(const char* name)
{
    // The pool can hold several instances of one name; the first match is taken out, so one
    // instance serves one particle at a time.
    const auto found =
        std::find_if(m_pool.begin(), m_pool.end(),
                     [name](cModel* model) { return std::strcmp(model->GetName(), name) == 0; });
    if (found != m_pool.end())
    {
        cModel* model = *found;
        m_pool.erase(found);
        return model;
    }
    cModel* model = modelManager ? modelManager->GetModel(name, 0) : nullptr;
    if (!model)
        cDebugSystem::SendToLog(LOG_CHANNEL_FX, "FX '%s': model '%s' could not be loaded\n", m_szName, name);
    return model;
}

void cFXGS::ReturnModel(cModel* model)
{
    if (!model) return;
    // The capacity equals the maximum of particles: with 16, a seventeenth idle instance goes to
    // the manager instead. Before Init the capacity is zero and nothing is pooled.
    if (m_pool.size() < m_nPoolCapacity)
        m_pool.push_back(model);
    else if (modelManager)
        modelManager->RemoveModel(model, 0);
}

int cFXGS::Init()
{
    // A clamp of 0 makes the key array wrap its time, which repeats the animation; 1 holds the end
    // keys.
    m_size.m_nClamp = (m_nFlags & GS_SIZE_LOOP) ? 0 : 1;
    m_color.m_nClamp = (m_nFlags & GS_COLOUR_LOOP) ? 0 : 1;
    m_shdParam.m_nClamp = 1;
    // Must precede the new array, because it walks the old entries to recover their models.
    ReturnAllParticles();
    m_pParticles = std::make_unique<tGSParticle[]>(size_t(m_nMaxParticles));
    m_nPoolCapacity = size_t(m_nMaxParticles);
    m_pool.reserve(m_nPoolCapacity);
    // Loads one instance of a name ahead of time, so its first spawn finds it in the pool. Further
    // instances load when a spawn needs them.
    for (int i = 0; i < m_nModelNames; ++i)
        ReturnModel(TakeModel(m_modelNames[i].c_str()));
    CallModHooks(FX_HOOK_INIT);
    SendCmd(FX_CMD_RESET);
    return 0;
}

void cFXGS::SetAnchor()
{
    m_fAnchorAge = m_fAge;
    m_vAnchorPos = m_vPos;
    m_vAnchorRot = m_vRot;
}

void cFXGS::SendCmd(int command)
{
    switch (command)
    {
    case FX_CMD_PLAY:
        // Playing an effect that is already playing neither rearms the burst nor draws a new life.
        if (m_nPlayState == FX_STOPPED || m_nPlayState == FX_REMOVED)
        {
            m_nFlags |= GS_BURST_PENDING;
            m_fLife = RandInRange(m_fLifeMin, m_fLifeMax);
            SetAnchor();
            // Movement made while the effect was stopped must not count as emitter velocity, which
            // SpawnParticle takes from the old position.
            m_vOldPos = m_vPos;
            m_vOldRot = m_vRot;
        }
        m_nPlayState = FX_PLAYING;
        break;
    case FX_CMD_STOP:
        BaseCommand(FX_CMD_STOP);
        SetAnchor();
        break;
    case FX_CMD_RESET:
        SendCmd(FX_CMD_STOP);
        BaseCommand(FX_CMD_RESET);
        m_fLightFactor = ComputeLightFactor(m_nLighting);
        ReturnAllParticles();
        break;
    default:
        BaseCommand(command);
        break;
    }
}

void cFXGS::RemoveParticle(int index)
{
    ReturnModel(m_pParticles[index].model);
    // Later entries move down in order: removing index 1 of 4 copies 2 and 3 to 1 and 2. The old
    // last slot keeps a stale copy beyond the live count, and a caller that loops must test the
    // same index again.
    std::copy(m_pParticles.get() + index + 1, m_pParticles.get() + m_nParticles, m_pParticles.get() + index);
    --m_nParticles;
}

void cFXGS::ReturnAllParticles()
{
    for (int i = 0; i < m_nParticles; ++i)
        ReturnModel(m_pParticles[i].model);
    m_nParticles = 0;
}

void cFXGS::Destroy()
{
    cFXBase::Destroy();
    m_nModelNames = 0;
    m_animation.clear();
    // Needs the array and comes before the pool is emptied, so the models returned here are
    // released with the rest.
    ReturnAllParticles();
    m_pParticles.reset();
    // The model cache destroys its instances itself while it clears.
    if (modelManager && !modelManager->IsInClearCache())
        for (cModel*& model : m_pool)
            modelManager->RemoveModel(model, 0);
    m_pool.clear();
}

void cFXGS::SetShaderParam(cModel& model, float t) const
{
    float value = 0.0f;
    if (!m_shdParam.Get(t, &value)) value = 0.0f;
    // The type test is what makes the cast to cModelMesh below valid.
    if (model.GetModelType() != MODEL_TYPE_MESH || !shaderManager) return;
    cModelSkin* skin = static_cast<cModelMesh&>(model).GetSkin();
    if (!skin || skin->GetMakeupCount() < 1) return;
    cModelMakeup* makeup = skin->GetMakeup("", 1);
    if (!makeup) return;
    for (int k = 0; k < makeup->GetShaderCount(); ++k)
        if (cShader* shader =
                makeup->GetShader(k) >= 0 ? shaderManager->GetShader(makeup->GetShader(k)) : nullptr)
            shader->SetParam(value);
}

int cFXGS::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    if (!m_pParticles) return -1;
    if (m_nPlayState == FX_REMOVED) return 1;
    {
        const cFxBlackAmbient ambient;
        for (int i = 0; i < m_nParticles; ++i)
        {
            tGSParticle& particle = m_pParticles[i];
            if (!particle.model) continue;
            // A single key or none leaves the shaders' parameter as it is.
            if (m_shdParam.GetCount() > 1)
                SetShaderParam(*particle.model, particle.life > 0.0f ? particle.time / particle.life : 0.0f);
            // No transform is passed because PlaceModel has already set it during the update.
            DrawFxModel(*particle.model, particle.colour, nullptr);
        }
        // Flushed inside the block, so whatever the renderer still holds is drawn before the
        // ambient colour is restored.
        if (render) render->Flush();
    }
    CallModHooks(FX_HOOK_DRAW);
    return 0;
}

void cFXGS::DrawDebugInfo(float x, float y, cFont* font)
{
    if (!font) return;
    cFXBase::DrawDebugInfo(x, y, font);
    font->SetColor(m_nParticles == m_nMaxParticles ? 0xFFFF0000 : 0xFFFFFFFF);
    font->Printf(x, y + 36.0f, "container: %i / %i ", m_nParticles, m_nMaxParticles);
}
