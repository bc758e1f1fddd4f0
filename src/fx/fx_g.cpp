// cFXG: the throw, the flight and rest of the effect itself, the keyed looks and the model.
#include "fx/fx_g.h"

#include "fx/fx_colour.h"
#include "fx/fx_geometric.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/fx_manager.h"
#include "quorblet/fx_modifier.h"
#include "quorblet/log_channels.h"
#include "quorblet/model.h"
#include "quorblet/model_manager.h"
#include "quorblet/random.h"
#include "quorblet/render.h"

#include <cmath>

namespace
{
// Throws one model into the level and carries it until it comes to rest. Init loads the model and
// picks a random velocity, spin and scale; each Update then moves the effect while bounces remain,
// reads the size and colour keys at the current fraction of life, and passes the resulting matrix
// to the model. Draw uses the colour and size left by the last Update, or those of the throw
// before the first one. The effect's own position and angles are the particle's pose, so modifiers
// and bounds work on the same values as the motion.
constexpr uint32_t kThrownRayFlags = 0x147E3F;
constexpr float kThrowDegToRad = 0.017453292f;
} // namespace

cFXG::cFXG()
{
    m_nClassId = CLASSID_CFXG;
}

cFXG::~cFXG()
{
    // The model has to be released here, because this class's members no longer exist once the
    // base destructor runs.
    cFXG::Destroy();
}

int cFXG::Init()
{
    // Looping and clamping are opposites: keys that do not loop are clamped.
    m_size.m_nClamp = m_bSizeLoop ? 0 : 1;
    m_color.m_nClamp = m_bColorLoop ? 0 : 1;
    // A model already held is kept, so a repeated Init does not request it twice. A failed load is
    // only logged: Init still returns 0, the motion runs, and Draw returns -1.
    if (!m_modelName.empty() && !m_pModel)
    {
        m_pModel = modelManager ? modelManager->GetModel(m_modelName.c_str(), 0) : nullptr;
        if (!m_pModel)
            cDebugSystem::SendToLog(LOG_CHANNEL_FX, "FX '%s': model '%s' could not be loaded\n", m_szName,
                                    m_modelName.c_str());
    }
    // The throw comes before the modifiers' init hooks, so that they find the starting velocity
    // and scale in place.
    Start();
    CallModHooks(FX_HOOK_INIT);
    SendCmd(FX_CMD_RESET);
    return 0;
}

void cFXG::Start()
{
    const m4x4 turn = FxPoseMatrix(m_vRot, {0.0f, 0.0f, 0.0f});
    // The cone angle is the full opening, so the tilt from the axis is at most half of it: an
    // angle of 90 gives 0 to 45 degrees.
    const float a = RandInRange(0.0f, m_fConeAngle * 0.5f) * kThrowDegToRad;
    m4x4 aroundZ;
    aroundZ.RotZToMat4x4(RandInRange(0.0f, 360.0f));
    // The tilted vector is first spun around Z by a random angle, then turned by the effect's
    // angles; the other order would spin it around the world's Z axis instead of the effect's.
    // With a tilt of 0 it is (0, 0, 1), straight along the effect's Z axis.
    const tVect3 direction = (tVect3{std::sin(a), 0.0f, std::cos(a)} * aroundZ) * turn;
    m_vVel = direction * RandInRange(m_fSpeedMin, m_fSpeedMax);
    const float s = RandInRange(-m_fSpinRange, m_fSpinRange);
    // Each axis divides the same draw by its own random 1, 2 or 3, so s = 90 gives 90, 45 or 30,
    // and then adds a share of the velocity along that axis.
    for (int k = 0; k < 3; ++k)
        m_vSpin[k] = s / static_cast<float>(Rand() % 3 + 1) + m_fSpinVelFactor * m_vVel[k];
    m_fScale = RandInRange(m_fScaleMin, m_fScaleMax);
    m_vSize = {1.0f, 1.0f, 1.0f};
    m_nRest = kFxRestBounces;
    // This random opaque tint lasts until the first full Update replaces it with the colour keys.
    float rgba[4] = {RandInRange(0.0f, 1.0f), RandInRange(0.0f, 1.0f), RandInRange(0.0f, 1.0f), 1.0f};
    m_nColour = PackFxColour(rgba);
}

void cFXG::SendCmd(int command)
{
    BaseCommand(command);
    // Light is taken at reset and not again in Update, so the factor stays the same while the
    // particle flies.
    if (command == FX_CMD_RESET) m_fLightFactor = ComputeLightFactor(m_nLighting);
}

m4x4 cFXG::ModelMatrix() const
{
    m4x4 tm = FxPoseMatrix(m_vRot, m_vPos);
    ScaleMatrixAxes(m_vSize, tm);
    return tm;
}

int cFXG::Update(float dt)
{
    // A result of 0 or more ends the update with that value; a negative one means carry on.
    if (const int early = StartUpdate(); early >= 0) return early;
    AdvanceLife(dt);
    if (FinishWhenStopped()) return 1;
    m_bbox = tAABB(m_vPos, kFxBoundsMargin);
    // A life of 0 reads the keys at their start.
    const float t = m_fLife > 0.0f ? m_fAge / m_fLife : 0.0f;
    // A particle at rest skips only the motion; its life, keys, model and modifiers go on.
    if (m_nRest > 0) Move(dt, t);
    float size[3] = {0.0f, 0.0f, 0.0f};
    m_size.Get(t, size);
    m_vSize = tVect3{size[0], size[1], size[2]} * m_fScale;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_color.Get(t, rgba);
    // Only red, green and blue are dimmed; alpha keeps its key value, so lighting does not change
    // the transparency.
    if (m_nLighting)
        for (int k = 0; k < 3; ++k)
            rgba[k] *= m_fLightFactor;
    m_nColour = PackFxColour(rgba);
    if (m_pModel)
    {
        m_pModel->SetTM(ModelMatrix());
        m_pModel->Update(dt);
    }
    CallModHooks(FX_HOOK_UPDATE_AFTER, dt);
    if (m_pModel)
    {
        // Set a second time because the hooks may have changed the pose or size since the first
        // call, and the bounds are read from the model next.
        m_pModel->SetTM(ModelMatrix());
        tAABB box;
        m_pModel->GetAABB(box);
        GrowBoxByBox(box, m_bbox);
    }
    else
        GrowBoxByBox(tAABB({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}), m_bbox);
    m_vOldPos = m_vPos;
    return 0;
}

void cFXG::Move(float dt, float t)
{
    // Velocity is updated first and the position then uses the new value: from rest, with a
    // gravity of -10 and dt = 0.1, the velocity becomes -1 and the step is -0.1. Drag acts against
    // the velocity in proportion to it.
    const tVect3 acceleration = m_vGravity - m_vVel * FxDrag(m_nFrictionType, m_fFriction);
    m_vVel = m_vVel + acceleration * dt;
    m_vStepStart = m_vPos;
    m_vPos = m_vPos + m_vVel * dt;
    // Rotation keys are turn rates, multiplied by dt, not angles. While they are on, the spin
    // neither turns the particle nor decays.
    if (m_bRotAdd)
    {
        float turn[3] = {0.0f, 0.0f, 0.0f};
        m_rotAdd.Get(t, turn);
        m_vRot = m_vRot + tVect3{turn[0], turn[1], turn[2]} * dt;
    }
    else
    {
        m_vSpin = FxApproach(m_vSpin, {0.0f, 0.0f, 0.0f}, m_fSpinFriction * dt);
        m_vRot = m_vRot + m_vSpin * dt;
    }
    // Runs after the move, since it tests the path from the step's start to the new position. With
    // rules of 0, a ray result other than 1 leaves the motion as it is, and entities are bounced
    // off like the level.
    if (m_nColision && fxManager && fxManager->GetBsp())
        FxBounce(*fxManager->GetBsp(), kThrownRayFlags, m_vStepStart, {m_vPos, m_vVel, m_vSpin, m_nRest},
                 m_fColisionK, m_fColisionJitter, 0);
}

int cFXG::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    if (!m_pModel) return -1;
    if (m_nPlayState != FX_PLAYING) return 0;
    {
        // The inner block bounds the black ambient: the flush must come before its end, or model
        // triangles still queued would be drawn with the restored ambient. The draw hooks then run
        // with the original ambient.
        const cFxBlackAmbient ambient;
        const m4x4 tm = ModelMatrix();
        DrawFxModel(*m_pModel, m_nColour, &tm);
        if (render) render->Flush();
    }
    CallModHooks(FX_HOOK_DRAW);
    return 0;
}

void cFXG::Destroy()
{
    // While the manager clears its own cache the model is not handed back. Clearing the pointer
    // makes a second Destroy harmless, and clearing the name means a later Init loads nothing
    // until a name is set again.
    if (m_pModel && modelManager && !modelManager->IsInClearCache()) modelManager->RemoveModel(m_pModel, 0);
    m_pModel = nullptr;
    m_modelName.clear();
    cFXBase::Destroy();
}
