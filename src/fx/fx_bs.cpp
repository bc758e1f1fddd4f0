// cFXBS: pieces taken over, pushed, moved, settled, faded and drawn.
#include "quorblet/fx_breaking.h"

#include "fx/fx_colour.h"
#include "fx/fx_geometric.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/fx_manager.h"
#include "quorblet/log_channels.h"
#include "quorblet/model.h"
#include "quorblet/model_manager.h"
#include "quorblet/random.h"
#include "quorblet/render.h"

#include <algorithm>

namespace
{
constexpr uint32_t kPieceRayFlags = 0x147AB7;
constexpr float kGravity = 9.81f;
constexpr float kThinnest = 0.02f;
constexpr float kLightestMass = 0.001f;

// Half the length of the box edge from corner a to corner b, at least 0.01.
float HalfEdge(const tVect3& a, const tVect3& b)
{
    const float half = VectLen(b - a) * 0.5f;
    return half < kThinnest ? kThinnest * 0.5f : half;
}
} // namespace

cFXBS::cFXBS()
{
    m_nClassId = CLASSID_CFXBS;
}

// The base destructor runs only the base Destroy, so the pieces have to be released here.
cFXBS::~cFXBS()
{
    cFXBS::Destroy();
}

// Takes over the models and gives each piece its start position and mass. A refused call leaves
// the present pieces in place. A null model leaves a blank piece, which the other loops skip.
void cFXBS::SetParticles(int count, cModel** models)
{
    if (count < 0 || (count > 0 && !models))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_FX, "FX '%s': %i breaking pieces refused\n", m_szName, count);
        return;
    }
    // Must run before the count changes, because it walks the old array with the old count.
    ReleasePieces();
    m_nCount = count;
    m_pPieces = std::make_unique<tParticleBS[]>(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        tParticleBS& piece = m_pPieces[i];
        piece = {};
        if (!models[i]) continue;
        piece.model = models[i];
        piece.pos = piece.oldPos = models[i]->GetPos();
        piece.rest = kFxRestBounces;
        tVect3 corners[8];
        models[i]->GetBound(corners);
        // The mass is the product of the three half edges: a box of 1 by 2 by 0.5 gives 0.5 * 1 *
        // 0.25 = 0.125. The floor below keeps tiny pieces from having almost no weight.
        const float mass = HalfEdge(corners[0], corners[1]) * HalfEdge(corners[0], corners[4]) *
                           HalfEdge(corners[0], corners[3]);
        piece.mass = std::max(mass, kLightestMass);
    }
}

tVect3 cFXBS::RandomSpin(float low, float high)
{
    tVect3 spin;
    for (int k = 0; k < 3; ++k)
        spin[k] = (Rand() & 1) ? -RandInRange(low, high) : 0.0f;
    return spin;
}

// Stores the settings, so Push without arguments can repeat the same push.
void cFXBS::Push(int type, float force, float radius)
{
    m_nPushType = type;
    m_fPushForce = force;
    m_fPushRadius = radius;
    Push();
}

void cFXBS::Push()
{
    if (m_nPushType == 1)
    {
        PushDir();
        return;
    }
    // Written as a negation so that NaN is refused along with zero and below; the radius is a
    // divisor further down.
    if (!(m_fPushRadius > 0.0f)) return;
    for (int i = 0; i < m_nCount; ++i)
    {
        tParticleBS& piece = m_pPieces[i];
        if (!piece.model) continue;
        tVect3 d = piece.pos - m_vPos;
        const float dist = VectLen(d);
        // Pieces beyond the radius get a spin but no velocity.
        if (dist > m_fPushRadius)
        {
            piece.spin = RandomSpin(2.5f, 20.0f);
            continue;
        }
        VectNor(d);
        // The push fades linearly to nothing at the radius: force 10, radius 4 and distance 1 give
        // 7.5.
        const float g = (1.0f - dist / m_fPushRadius) * m_fPushForce;
        piece.vel = FxJitterDirection(piece.vel + d * g, m_fSpawnJitter);
        // The floor of 100 keeps weakly pushed pieces turning: an axis that spins then gets a size
        // from 12.5 to 100.
        const float s = std::max(VectLen(piece.vel) * g, 100.0f);
        piece.spin = RandomSpin(s / 8.0f, s);
    }
}

// Pushes the pieces along the effect's own turned z axis instead of away from its centre. Inside
// the radius the force is full, without fading; outside, each piece gets a random strength from 0
// to 1.
void cFXBS::PushDir()
{
    if (!(m_fPushRadius > 0.0f)) return;
    const tVect3 along = tVect3{0.0f, 0.0f, 1.0f} * FxPoseMatrix(m_vRot, {0.0f, 0.0f, 0.0f});
    for (int i = 0; i < m_nCount; ++i)
    {
        tParticleBS& piece = m_pPieces[i];
        if (!piece.model) continue;
        tVect3 d = piece.pos - m_vPos;
        const float dist = VectLen(d);
        VectNor(d);
        const float g = dist <= m_fPushRadius ? m_fPushForce : RandInRange(0.0f, 1.0f);
        piece.vel = FxJitterDirection(piece.vel + along * g, m_fSpawnJitter);
        for (int k = 0; k < 3; ++k)
        {
            const float amount = RandInRange(-1.0f, 1.0f) + 5.0f * g * d[k] * piece.vel[k];
            piece.spin[k] += (Rand() & 1) ? amount : -amount;
        }
        // Pieces close to the centre spin far harder: a distance of 0.5 multiplies by 150, while 2
        // or more multiplies by 2.
        piece.spin = piece.spin * (dist < 2.0f ? (2.0f - dist) * 100.0f : 2.0f);
    }
}

// The reset leaves the effect stopped; its life is drawn later, when play arrives.
int cFXBS::Init()
{
    SendCmd(FX_CMD_RESET);
    return 0;
}

void cFXBS::SendCmd(int command)
{
    BaseCommand(command);
    // The light is probed only at a reset, so an effect that moves keeps its factor until the next
    // one.
    if (command == FX_CMD_RESET) m_fLightFactor = ComputeLightFactor(m_nLighting);
}

int cFXBS::Update(float dt)
{
    if (const int early = StartUpdate(); early >= 0) return early;
    if (!m_pPieces) return -1;
    // The box is rebuilt in each update: it starts around the effect's position, and each piece
    // with a model then widens it.
    m_bbox = tAABB(m_vPos, kFxBoundsMargin);
    if (m_nPlayState == FX_PLAYING) m_fAge += dt;
    if (m_fAge > m_fLife) SendCmd(FX_CMD_STOP);
    // An effect stopped by its age just above is marked removed in the same update, and the pieces
    // are not moved again.
    if (FinishWhenStopped()) return 1;
    for (int i = 0; i < m_nCount; ++i)
        UpdateOneParticle(m_pPieces[i], dt);
    return 0;
}

void cFXBS::UpdateOneParticle(tParticleBS& piece, float dt)
{
    if (!piece.model) return;
    // At zero the piece no longer moves, but it is still faded, posed and counted in the box.
    if (piece.rest > 0) Settle(piece, dt);
    float alpha = 1.0f;
    const float fadeStart = m_fLife - m_fFadeTime;
    // With a life of 10 and a fade time of 2, the fade starts at 8 and an age of 9 gives 0.5. The
    // test for a positive fade time also guards the division.
    if (m_fFadeTime > 0.0f && m_fAge > fadeStart) alpha = 1.0f - (m_fAge - fadeStart) / m_fFadeTime;
    const float grey = m_nLighting ? m_fLightFactor : 1.0f;
    const uint32_t g = FxColourByte(grey);
    piece.colour = FxColourByte(alpha) << 24 | g << 16 | g << 8 | g;
    piece.model->SetTM(FxPoseMatrix(piece.angles, piece.pos));
    piece.model->Update(dt);
    tAABB box;
    piece.model->GetAABB(box);
    GrowBoxByBox(box, m_bbox);
}

void cFXBS::Settle(tParticleBS& piece, float dt)
{
    const float weight = m_fUnitMass * piece.mass;
    const float drag = FxDrag(m_nFrictionType, m_fFriction);
    const tVect3 acceleration{-drag * piece.vel.x, -kGravity * weight - drag * piece.vel.y,
                              -drag * piece.vel.z};
    // Velocity is advanced first and the position uses the new value. From rest, with weight 0.5,
    // no drag and a step of 0.1, the piece reaches -0.4905 and drops about 0.049.
    piece.vel = piece.vel + acceleration * dt;
    // Kept for the collision check below, which needs both ends of this step's path.
    piece.oldPos = piece.pos;
    piece.pos = piece.pos + piece.vel * dt;
    const float target = 20.0f * VectLen(piece.vel);
    piece.spin = FxApproach(piece.spin, {target, target, target}, 10.0f * drag * dt);
    piece.angles = piece.angles + piece.spin * dt;
    if (VectLen(piece.spin) < 200.0f)
        for (int k = 0; k < 3; ++k)
        {
            // The range ends at a negative number when the velocity on this axis is negative, so
            // the kick then works against the present spin.
            const float kick = RandInRange(0.0f, 4.0f * piece.vel[k]);
            piece.spin[k] += piece.spin[k] >= 0.0f ? kick : -kick;
        }
    if (m_nColision && fxManager && fxManager->GetBsp())
        FxBounce(*fxManager->GetBsp(), kPieceRayFlags, piece.oldPos,
                 {piece.pos, piece.vel, piece.spin, piece.rest}, m_fColisionK, m_fColisionJitter,
                 FX_BOUNCE_RAY_FAILS | FX_BOUNCE_PASS_ENTITIES);
}

int cFXBS::Draw()
{
    ++m_nDraw;
    if (!m_bDraw) return 0;
    if (!m_pPieces) return -1;
    if (m_nPlayState == FX_REMOVED) return 1;
    for (int i = 0; i < m_nCount; ++i)
    {
        tParticleBS& piece = m_pPieces[i];
        if (!piece.model) continue;
        // Only the level's brush models are drawn with an alpha of their own.
        if (piece.model->GetModelType() == MODEL_TYPE_BSP)
            static_cast<cBspModel*>(piece.model)->SetAlpha(static_cast<float>(piece.colour >> 24) / 255.0f);
        const cFxBlackAmbient ambient;
        const m4x4 tm = FxPoseMatrix(piece.angles, piece.pos);
        DrawFxModel(*piece.model, piece.colour, &tm);
        // Flushed inside the loop body, while the ambient object above is still alive.
        if (render) render->Flush();
    }
    return 0;
}

void cFXBS::Destroy()
{
    cFXBase::Destroy();
    ReleasePieces();
}

void cFXBS::ReleasePieces()
{
    // While the manager clears its cache, the pointers are dropped without handing the models back
    // one by one. With no array the count is 0, so the loop does not touch a null pointer.
    if (modelManager && !modelManager->IsInClearCache())
        for (int i = 0; i < m_nCount; ++i)
            if (m_pPieces[i].model) modelManager->RemoveModel(m_pPieces[i].model, 0);
    m_pPieces.reset();
    m_nCount = 0;
}
