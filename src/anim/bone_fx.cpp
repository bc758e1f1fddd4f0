// cBoneFx: the live effect of a cloned bone, its update by visibility, drawing and bounds.
#include "quorblet/bone_fx.h"

#include "bone_fx_animation.h"

#include "quorblet/collision_shapes.h"
#include "quorblet/fx_manager.h"
#include "quorblet/model_box.h"
#include "quorblet/model_def_source.h"
#include "quorblet/render.h"

// Ties a live effect to a bone. Cloning creates the effect, an update moves it to the bone and
// advances it, and drawing passes on to it. Where the bone has an animation control, the update
// poses it again and lets its visibility start or stop the effect. A deferred bone only stores its
// time step in Update and does the work in Draw. The effect may be null throughout, and then just
// the bone work is done.
QB_REGISTER_MODEL_CLASS(cBoneFx, "BoneFx", &MODEL_REPLICATOR(cBone), 32, 8);

namespace
{
// Half the size of the box of a bone without an effect box.
constexpr float BONE_FX_HALF_BOUND = 0.01f;
constexpr unsigned BONE_FX_COLLIDER_COLOUR = 0x808080ff;

bool BoneFxEffectsOff()
{
    cModelDefSource* source = GetModelDefSource();
    return source && source->TestLoadOptions(MODEL_LOAD_NO_EFFECTS);
}
} // namespace

cBoneFx::~cBoneFx()
{
    // Has to come before the names are released, because unloading the definition needs the
    // effect's name.
    DestroyEffect();
    ReleaseNames();
}

unsigned cBoneFx::GetRequestMask() const
{
    return BONE_REQUEST_UPDATE | BONE_REQUEST_DRAW | BONE_REQUEST_BOUND;
}

void cBoneFx::CreateEffect()
{
    if (!fxManager || BoneFxEffectsOff()) return;
    // The effect is asked for even when the definition did not load: it may be loaded already.
    m_bHoldsDefinition = m_szFxName && fxManager->LoadFX(m_szFxName);
    m_pFx = fxManager->CreateFX(m_szFxName);
}

void cBoneFx::DestroyEffect()
{
    cFXManager::DestroyFX(m_pFx);
    // Only a reference that was really taken is given back, and clearing the flag keeps a second
    // call from unloading twice.
    if (m_bHoldsDefinition && fxManager) fxManager->UnloadFX(m_szFxName);
    m_bHoldsDefinition = false;
}

cBoneStatic* cBoneFx::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneFx*>(cBone::Clone(skeleton, copyName));
    if (!copy) return nullptr;
    copy->m_bPlayOnce = m_bPlayOnce;
    copy->m_szFxName = m_szFxName;
    for (int list = 0; list < FX_LISTS; ++list)
        copy->m_lists[list] = m_lists[list];
    // The clone holds the source's own name pointers, and this flag keeps ReleaseNames from
    // freeing them. The source must therefore outlive a clone that goes on borrowing.
    copy->m_bSharedNames = true;
    // A clone with a name of its own owns copies of the names too.
    if (copyName) copy->OwnNames();
    copy->CreateEffect();
    if (copy->m_pFx)
    {
        copy->m_pFx->m_pOwner = copy;
        // Init runs with the source bone's place; UpdateEffect puts in the clone's own on later
        // updates.
        copy->m_pFx->m_vPos = GetPos();
        copy->m_pFx->m_vRot = GetRotAngles();
        copy->m_pFx->Init();
    }
    return copy;
}

// When the control is not asked, the mask keeps its bits from the last time it was, so the result
// does not mean that something was written in this call.
int cBoneFx::UpdateAnimation()
{
    AnimateCarrierBone(*this, {m_vPosRel, m_qAnimRot, m_vScaleRel, m_mRotRel}, m_nAnimMask);
    return m_nAnimMask;
}

void cBoneFx::Update(float dt)
{
    if (IsFlagSet(BONE_FX_DEFERRED))
    {
        m_fDeferredTime = dt;
        return;
    }
    cBone::Update(dt);
    if (!m_pFx) return;
    if (m_nFirstUpdate)
    {
        m_nFirstUpdate = 0;
        // Kept across the reset, so that the first update restarts the effect without changing
        // whether it plays.
        const int state = m_pFx->m_nPlayState;
        m_pFx->SendCmd(FX_CMD_RESET);
        m_pFx->m_nPlayState = state;
    }
    if (m_pAnimControl)
    {
        ReanimateCarrierBone(*this);
        if (m_nAnimMask & ANIM_DECIDED_VISIBILITY) FollowVisibility();
    }
    UpdateEffect(dt);
}

// Sends a command only when play state and visibility disagree. A play-once effect that ends while
// its bone stays visible is not started again, because the flag still says visible; hiding the
// bone clears the flag, and the next showing plays it once more.
void cBoneFx::FollowVisibility()
{
    const bool playing = m_pFx->m_nPlayState == FX_PLAYING;
    const bool visible = IsFlagSet(BONE_VISIBLE);
    if (playing && !visible)
        m_pFx->SendCmd(FX_CMD_STOP);
    else if (!playing && visible && !(m_bPlayOnce && IsFlagSet(BONE_FX_WAS_VISIBLE)))
        m_pFx->SendCmd(FX_CMD_PLAY);
    SetFlag(BONE_FX_WAS_VISIBLE, visible);
}

void cBoneFx::UpdateEffect(float dt)
{
    // The command above may have taken the effect away.
    if (!m_pFx) return;
    m_pFx->m_vPos = GetPos();
    m_pFx->m_vRot = GetRotAngles();
    m_pFx->Update(dt);
}

void cBoneFx::Draw()
{
    if (IsFlagSet(BONE_FX_DEFERRED))
    {
        // With the flag still up, Update would only store the time and return.
        ResetFlag(BONE_FX_DEFERRED);
        Update(m_fDeferredTime);
        SetFlag(BONE_FX_DEFERRED);
    }
    cBone::Draw();
    if (cFXManager::debugdraw) DrawColliders();
    if (m_pFx) m_pFx->Draw();
}

void cBoneFx::DrawColliders()
{
    if (!render) return;
    cBoneStatic* root = GetRoot();
    for (int i = 0; i < m_lists[FX_COLLIDERS].count; ++i)
    {
        // Searched from the root, so a collider may hang anywhere in the hierarchy; names that are
        // not found are skipped.
        cBoneStatic* collider = root->FindBone(m_lists[FX_COLLIDERS].names[i]);
        if (!collider) continue;
        collider->GetTM();
        const tVect3 scale = collider->GetScale();
        _tBox box;
        MakeBox(scale.x * 0.5f, scale.y * 0.5f, scale.z * 0.5f, box);
        box.center = collider->GetPos();
        TransformBox(box, AnglesToRotation(collider->GetRotAngles()));
        render->DrawBox(box, BONE_FX_COLLIDER_COLOUR);
    }
}

void cBoneFx::GetBound(tAABB& box)
{
    if (m_pFx && !IsBoxDegenerate(m_pFx->m_bbox))
    {
        box = m_pFx->m_bbox;
        return;
    }
    box = tAABB(GetPos(), BONE_FX_HALF_BOUND);
}

void cBoneFx::GetBound(tVect3 (&corners)[8])
{
    tAABB box;
    GetBound(box);
    AABB2OOBB(box, corners);
}
