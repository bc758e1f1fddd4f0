// Sound bones: a bone that plays a sound of the sound manager at its position when its animation
// turns it visible. cBoneSound picks one of its sounds at random, never the same twice running;
// cBoneSoundStep is a footstep that looks down into the level for the material under the foot
// and picks a sound made for it. They work on the client side of a game only, or on models no
// entity owns; with the sound manager or the level missing they do their bone work alone.
#pragma once

#include "quorblet/bone.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/model_def_source.h"

#include <cstdint>

// Flag bits of a sound bone.
enum : uint16_t
{
    BONE_SOUND_DOPPLER = 0x1000,           // the source gets a velocity; the factor is saved
    BONE_SOUND_STOP_ON_HIDE = 0x2000,      // stop the sound when the bone turns invisible
    BONE_SOUND_FOLLOW_VISIBILITY = 0x4000, // follow the visibility even without a control
    BONE_SOUND_PLAYING = 0x8000,           // a sound started since the bone last turned visible
};

class cBoneSound : public cBone
{
    QB_MODEL_CLASS(cBoneSound)

public:
    cBoneSound();
    ~cBoneSound() override;

    // The names (and the Doppler factor with BONE_SOUND_DOPPLER) after the bone record; 0
    // (logged) when the record is cut short.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    unsigned GetRequestMask() const override { return BONE_REQUEST_UPDATE; }
    void Update(float dt) override;
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // Loads the prototypes unless the load option says no sounds; a name that fails keeps -1.
    int PostLoad() override;
    // "sound" appends a name, "doppler" sets the factor; any other name is fatal.
    int SetParam(const char* name, const char* value) override;
    void OnHide() override { Stop(0); }
    int UpdateAnimation() override;

    // Starts the sound of the index at the bone.
    virtual void Play(int index);
    // Stops the bone's source (deleting it when asked) while it is still the bone's.
    virtual void Stop(int remove);
    // The index of the sound to play, or -1.
    virtual int SelectSound();

    int IsPlaying() const { return IsFlagSet(BONE_SOUND_PLAYING); }
    int IsOnClientSide() const { return m_nClientSide == 1; }
    uint16_t GetSoundCount() const { return m_nSounds; }
    const char* GetSoundName(int index) const
    {
        return index >= 0 && index < m_nSounds ? m_pNames[index] : nullptr;
    }
    // The prototype of the sound, -1 when it is not loaded.
    int GetPrototype(int index) const;
    float GetDoppler() const { return m_fDoppler; }
    int GetSource() const { return m_nSource; }
    // What the bone's sources carry as their id.
    int GetSoundId() const { return m_nSoundId; }

    // The most sounds a bone holds.
    static constexpr int MAX_SOUNDS = 0xFFFF;

protected:
    // Appends a copy of the name; 0 (logged) when the bone is full.
    int AppendName(const char* name);
    // The name arrays: every growth of the names goes through here so subclasses grow theirs.
    virtual void GrowSounds(int capacity);
    // Whether this bone frees the arrays: a clone borrows those of its source.
    bool OwnsSounds() const { return !m_bSharedSounds; }
    void ShareSoundsWith(cBoneSound& copy) const;

    uint16_t m_nSounds = 0;
    int m_nCapacity = 0;
    char** m_pNames = nullptr;
    int* m_pPrototypes = nullptr;
    int m_nPrototypes = 0;
    float m_fDoppler = 1.0f;
    tVect3 m_vLastPos{0.0f, 0.0f, 0.0f};
    int m_nLastIndex = -1;
    int m_nSource = -1;
    int m_nClientSide = -1;
    uint16_t m_nAnimMask = 0;

private:
    void LoadPrototypes();
    void ReleaseSounds();
    void DecideClientSide();
    bool OwnsSource() const;
    void FollowSource(float dt);

    bool m_bSharedSounds = false;
    // Sources carry an int id: a number of the bone's own, never reused, stands for the bone.
    int m_nSoundId;
};

class cBoneSoundStep : public cBoneSound
{
    QB_MODEL_CLASS(cBoneSoundStep)

public:
    // The key of a sound for any material.
    static constexpr uint16_t ANY_MATERIAL = 0xFFFF;
    // The ray flags of the probe.
    static constexpr uint32_t PROBE_FLAGS = 0x14FEB7;

    cBoneSoundStep() = default;
    ~cBoneSoundStep() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // The name is an index expression of material keys ("1,3,5-8"), the value a sound name; a
    // malformed expression and "sound" are fatal.
    int SetParam(const char* name, const char* value) override;
    int SelectSound() override;

    // A random sound of the material's key, else one of ANY_MATERIAL; -1 when there is none.
    virtual int GetMaterialSound(uint16_t material);

    void AddSound(const char* name, uint16_t key);
    uint16_t GetKey(int index) const { return m_pKeys[index]; }

    // The level's ray cast that probes use (start, unit direction, length, hit, flags): 1 on a
    // hit. Null casts into g_bsp; tests put a level of their own here.
    using tLevelRay = int (*)(const tVect3&, const tVect3&, float, tRayHitInfo&, uint32_t);
    static void SetLevelRay(tLevelRay ray) { s_levelRay = ray; }

    // The last probe, shared by every footstep bone.
    static tVect3 g_vecHitPos;
    static tRayHitInfo g_hitInfo;

protected:
    void GrowSounds(int capacity) override;

private:
    // The material under the bone (probing the level unless the last probe was within 0.1), or -1.
    int ProbeMaterial();
    float ProbeLength();
    static int CastLevelRay(const tVect3& start, float length);

    uint16_t* m_pKeys = nullptr;
    static tLevelRay s_levelRay;
};
