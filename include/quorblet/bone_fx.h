// cBoneFx: a bone that carries one effect of the effect manager. The bones a definition loads hold
// the effect's name and three lists of bone names (generators, colliders, magnetics) for the
// game; each instance's clone holds the live effect, made when it is cloned, moved with the bone
// on every update, drawn with the model and started and stopped by the visibility keys of the
// bone's animation. A bone gives back only the definition reference it took itself.
#pragma once

#include "quorblet/bone.h"
#include "quorblet/model_def_source.h"

#include <cstdint>

class cFXBase;

// Flag bits of an effect bone.
enum : uint16_t
{
    BONE_FX_WAS_VISIBLE = 0x4000, // visible at the last animation check
    BONE_FX_DEFERRED = 0x8000,    // Update only records the time; Draw performs the update
};

class cBoneFx : public cBone
{
    QB_MODEL_CLASS(cBoneFx)

public:
    static constexpr int MAX_LIST_NAMES = 8;
    // The three lists of bone names.
    enum eFxList
    {
        FX_GENERATORS = 0,
        FX_COLLIDERS = 1,
        FX_MAGNETICS = 2,
        FX_LISTS = 3,
    };

    cBoneFx() = default;
    ~cBoneFx() override;

    // The name and the three lists after the bone record; 0 (logged) when one is cut short or a
    // list holds more than MAX_LIST_NAMES names.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    unsigned GetRequestMask() const override;
    void Draw() override;
    void Update(float dt) override;
    // The clone makes the effect, unless the load option says no effects.
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // "playonce", "fxname", "fxgenerator", "fxcolider", "fxmagnetic"; a name for a full list is
    // refused (0, logged).
    int SetParam(const char* name, const char* value) override;
    // The pose from the animation control without cross-fade; keeps the mask it wrote.
    int UpdateAnimation() override;

    // The effect's box, or a 0.02-wide box at the bone when there is no effect or its box is flat.
    virtual void GetBound(tAABB& box);
    virtual void GetBound(tVect3 (&corners)[8]);

    cFXBase* GetFx() const { return m_pFx; }
    const char* GetFxName() const { return m_szFxName; }
    int GetPlayOnce() const { return m_bPlayOnce; }
    uint16_t GetAnimMask() const { return m_nAnimMask; }
    uint16_t GetGeneratorCount() const { return m_lists[FX_GENERATORS].count; }
    uint16_t GetColiderCount() const { return m_lists[FX_COLLIDERS].count; }
    uint16_t GetMagneticCount() const { return m_lists[FX_MAGNETICS].count; }
    const char* GetGenerator(uint16_t index) const { return ListName(FX_GENERATORS, index); }
    const char* GetColider(uint16_t index) const { return ListName(FX_COLLIDERS, index); }
    const char* GetMagnetic(uint16_t index) const { return ListName(FX_MAGNETICS, index); }

private:
    struct tNameList
    {
        char* names[MAX_LIST_NAMES] = {};
        uint16_t count = 0;
    };

    const char* ListName(int list, uint16_t index) const;
    // Frees the names the bone owns and forgets the shared ones.
    void ReleaseNames();
    // Makes copies of shared names before they change.
    void OwnNames();
    int AppendName(int list, const char* name);
    int LoadList(cModelFileLoad* file, int list);
    void CreateEffect();
    void DestroyEffect();
    void UpdateEffect(float dt);
    void FollowVisibility();
    void DrawColliders();

    char* m_szFxName = nullptr;
    cFXBase* m_pFx = nullptr;
    int m_nFirstUpdate = -1;
    float m_fDeferredTime = 0.0f;
    tNameList m_lists[FX_LISTS];
    int m_bPlayOnce = 0;
    uint16_t m_nAnimMask = 0;
    // Whether this bone holds a reference to its effect definition.
    bool m_bHoldsDefinition = false;
    // Clones share the name and the lists of their source and never free them.
    bool m_bSharedNames = false;
};
