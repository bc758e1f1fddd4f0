// cBoneSound: the client-side decision, playing and stopping by visibility, Doppler and the
// random pick; the prototypes' lifetime.
#include "quorblet/bone_sound.h"

#include "bone_fx_animation.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/model.h"
#include "quorblet/model_def_source.h"
#include "quorblet/model_log.h"
#include "quorblet/obj_entity.h"
#include "quorblet/random.h"
#include "quorblet/sound_manager.h"

// Plays one of several sounds, picked at random, when the bone becomes visible, and lets the
// source follow the bone. Update drives this: it settles once whether this side plays sounds,
// refreshes the animation, moves the current source and then compares the visible flag with the
// playing flag to start or stop. Names and loaded prototypes sit in parallel arrays, and PostLoad
// fills the second from the first. A clone made without a name copy borrows both arrays, but the
// sound id that marks its sources is not shared with it.
QB_REGISTER_MODEL_CLASS(cBoneSound, "BoneSoundRandom", &MODEL_REPLICATOR(cBone), 32, 8);

namespace
{
// Ids above 0 that no two bones share while the process runs.
int NextBoneSoundId()
{
    static int lastId = 0;
    lastId = lastId == INT32_MAX ? 1 : lastId + 1;
    return lastId;
}
} // namespace

cBoneSound::cBoneSound() : m_nSoundId(NextBoneSoundId()) {}

cBoneSound::~cBoneSound()
{
    ReleaseSounds();
}

void cBoneSound::ReleaseSounds()
{
    if (!m_bSharedSounds)
    {
        for (int i = 0; i < m_nSounds; ++i)
            if (m_pNames[i]) cDebugSystem::SafeFree(m_pNames[i]);
        if (m_pNames) cDebugSystem::SafeFree(m_pNames);
        // Sources are looked up by prototype and not by this bone's id, so those started by
        // sharing clones end too, before the prototype they play is released.
        for (int i = 0; sound && i < m_nPrototypes; ++i)
        {
            const int prototype = m_pPrototypes[i];
            if (prototype == -1) continue;
            // A manager that keeps handing out the source it was told to delete ends the loop.
            for (int source = sound->FindSource(prototype), last = -1; source != -1 && source != last;
                 last = source, source = sound->FindSource(prototype))
            {
                sound->Stop(source, 0);
                sound->DeleteSource(source);
            }
            sound->ReleaseSound(prototype);
        }
        if (m_pPrototypes) cDebugSystem::SafeFree(m_pPrototypes);
    }
    m_pNames = nullptr;
    m_pPrototypes = nullptr;
    m_nPrototypes = 0;
    m_nSounds = 0;
    m_nCapacity = 0;
    m_bSharedSounds = false;
}

int cBoneSound::GetPrototype(int index) const
{
    return index >= 0 && index < m_nPrototypes ? m_pPrototypes[index] : -1;
}

int cBoneSound::PostLoad()
{
    if (!cBone::PostLoad()) return 0;
    LoadPrototypes();
    return 1;
}

void cBoneSound::LoadPrototypes()
{
    cModelDefSource* manager = GetModelDefSource();
    // A clone borrows its source's prototypes and never holds references of its own.
    if (m_bSharedSounds || m_pPrototypes || !m_nSounds || !sound || !manager ||
        manager->TestLoadOptions(MODEL_LOAD_NO_SOUNDS))
        return;
    m_pPrototypes = static_cast<int*>(cDebugSystem::SafeMalloc(m_nSounds * static_cast<int>(sizeof(int))));
    m_nPrototypes = m_nSounds;
    for (int i = 0; i < m_nSounds; ++i)
    {
        // A failed load keeps its place as -1, so a prototype has the same index as its name, and
        // PostLoad still succeeds.
        m_pPrototypes[i] = m_pNames[i] ? sound->LoadSound(m_pNames[i]) : -1;
        if (m_pPrototypes[i] == -1)
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Could not load sound %s in BoneSound %s\n",
                                    m_pNames[i] ? m_pNames[i] : "", GetName() ? GetName() : "");
    }
}

void cBoneSound::ShareSoundsWith(cBoneSound& copy) const
{
    copy.m_nSounds = m_nSounds;
    copy.m_nCapacity = m_nCapacity;
    copy.m_pNames = m_pNames;
    copy.m_pPrototypes = m_pPrototypes;
    copy.m_nPrototypes = m_nPrototypes;
    copy.m_fDoppler = m_fDoppler;
    copy.m_bSharedSounds = true;
}

cBoneStatic* cBoneSound::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneSound*>(cBone::Clone(skeleton, copyName));
    if (!copy) return nullptr;
    if (!copyName)
    {
        ShareSoundsWith(*copy);
        return copy;
    }
    // A clone with a name of its own owns its names and its references to the prototypes.
    copy->m_fDoppler = m_fDoppler;
    for (int i = 0; i < m_nSounds; ++i)
        copy->AppendName(m_pNames[i]);
    if (m_pPrototypes) copy->LoadPrototypes();
    return copy;
}

bool cBoneSound::OwnsSource() const
{
    // Sources are set to release themselves, so a kept number may by now belong to another sound;
    // the id set in Play tells whether it is still this bone's.
    return sound && m_nSource != -1 && sound->SourceHasId(m_nSource, m_nSoundId);
}

void cBoneSound::Play(int index)
{
    if (index < 0 || index >= m_nSounds || !sound) return;
    m_nSource = sound->NewSource(GetPrototype(index));
    // Without a source the playing flag stays clear, so Update tries again on a later call while
    // the bone is visible.
    if (m_nSource == -1) return;
    sound->Set(m_nSource, FLS_POSITION, GetTM().Row(3));
    sound->Set(m_nSource, FLS_AUTORELEASE, 1.0f);
    sound->SourceSetId(m_nSource, m_nSoundId);
    sound->Play(m_nSource);
    SetFlag(BONE_SOUND_PLAYING);
    // Velocity is measured from here on; otherwise the first frame would count the distance from
    // an older position.
    if (IsFlagSet(BONE_SOUND_DOPPLER)) m_vLastPos = GetPos();
}

void cBoneSound::Stop(int remove)
{
    if (OwnsSource())
    {
        sound->Stop(m_nSource, 0);
        if (remove) sound->DeleteSource(m_nSource);
        m_nSource = -1;
    }
    ResetFlag(BONE_SOUND_PLAYING);
}

int cBoneSound::SelectSound()
{
    if (m_nSounds == 0) return -1;
    int index = 0;
    // With 3 sounds and index 1 played last, the draw repeats until it gives 0 or 2. A single
    // sound skips the loop, which could not end once its index was the last one.
    if (m_nSounds > 1) do
            index = Rand() % m_nSounds;
        while (index == m_nLastIndex);
    m_nLastIndex = index;
    return index;
}

int cBoneSound::UpdateAnimation()
{
    AnimateCarrierBone(*this, {m_vPosRel, m_qAnimRot, m_vScaleRel, m_mRotRel}, m_nAnimMask);
    return m_nAnimMask;
}

void cBoneSound::DecideClientSide()
{
    cModel* model = m_pSkeleton ? m_pSkeleton->GetModel() : nullptr;
    cObjEntity* owner = model ? model->GetOwner() : nullptr;
    cObjManager* manager = owner ? owner->GetObjMgr() : nullptr;
    // Without a reachable manager the bone counts as client side. Update asks only while the value
    // is -1, so the model needs its owner before the first Update for the manager to be heard.
    m_nClientSide = !manager || manager->IsClient() ? 1 : 0;
}

void cBoneSound::FollowSource(float dt)
{
    if (!OwnsSource()) return;
    sound->Set(m_nSource, FLS_POSITION, GetTM().Row(3));
    if (!IsFlagSet(BONE_SOUND_DOPPLER)) return;
    // Moving 0.5 units in 0.02 seconds with a Doppler factor of 1 gives a velocity of 25; a factor
    // of 2 gives 50.
    const tVect3 position = GetPos();
    // A frame without time has no velocity to tell.
    if (dt > 0.0f) sound->Set(m_nSource, FLS_VELOCITY, (position - m_vLastPos) * (m_fDoppler / dt));
    m_vLastPos = position;
}

void cBoneSound::Update(float dt)
{
    if (m_nClientSide == -1) DecideClientSide();
    if (m_nClientSide != 1) return;
    if (!m_pAnimControl && !IsFlagSet(BONE_SOUND_FOLLOW_VISIBILITY))
    {
        if (IsFlagSet(BONE_SOUND_PLAYING))
        {
            if (IsFlagSet(BONE_SOUND_STOP_ON_HIDE)) Stop(0);
            ResetFlag(BONE_SOUND_PLAYING);
        }
        return;
    }
    if (!m_nSounds) return;
    ReanimateCarrierBone(*this);
    if (!(m_nAnimMask & ANIM_DECIDED_VISIBILITY)) return;
    FollowSource(dt);
    // Only changes matter: visible, visible, hidden, visible starts a sound in the first and
    // fourth update. Without the stop flag a hidden bone's sound plays on, and FollowSource keeps
    // moving it until Play replaces m_nSource.
    const bool visible = IsFlagSet(BONE_VISIBLE), playing = IsFlagSet(BONE_SOUND_PLAYING);
    if (visible && !playing)
        Play(SelectSound());
    else if (playing && !visible)
    {
        if (IsFlagSet(BONE_SOUND_STOP_ON_HIDE)) Stop(0);
        ResetFlag(BONE_SOUND_PLAYING);
    }
}
