// cBoneStatic: the node of every transform hierarchy of the model system. Each bone of a skeleton
// is one and every model is one (the root of its own bone tree). A node keeps its transform
// relative to its parent and a cached world transform that is recomputed only when its bit in
// the skeleton's TM-dirty mask says it is out of date; a change marks the node and all its
// descendants at once through the node's offspring mask. Nodes come from per-class pools through
// the model class registry and end with Destroy.
#pragma once

#include "quorblet/bone_mask.h"
#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/model_replicator.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBoneSkeleton;
class cByteStream;
class cDataItemNode;
class cModelFileLoad;
class cModelFileSave;

// Flag bits of a node; bits from 0x1000 up belong to each bone class.
enum : uint16_t
{
    BONE_VISIBLE = 0x0001,
    BONE_TM_CHANGED = 0x0002,
    BONE_ABSOLUTE = 0x0004,
    BONE_ANIM_OFF = 0x0008,
    BONE_IK_ACTIVE = 0x0010,
    BONE_KEPT = 0x0080,
    BONE_BORROWED_NAME = 0x0100,
};

// What GetRequestMask asks of the model instance for a bone.
enum : unsigned
{
    BONE_REQUEST_UPDATE = 1,
    BONE_REQUEST_DRAW = 2,
    BONE_REQUEST_BOUND = 4,
};

constexpr uint8_t BONE_NO_INDEX = 255;

class cBoneStatic
{
    QB_MODEL_ROOT_CLASS(cBoneStatic)

public:
    cBoneStatic();
    virtual ~cBoneStatic();
    cBoneStatic(const cBoneStatic&) = delete;
    cBoneStatic& operator=(const cBoneStatic&) = delete;

    // The bone record of model files: 1, or 0 (logged) when the record is damaged or cut short.
    virtual int Load(cModelFileLoad* file);
    virtual void Save(cModelFileSave* file) const;
    // Game saves: 1, or 0 when the record is damaged (nothing is changed then).
    virtual int GameSave(cByteStream& stream);
    virtual int GameLoad(cByteStream& stream);
    virtual void UpdateTM(int absolute);
    virtual unsigned GetRequestMask() const { return 0; }
    virtual void BuildMasks();
    // Pose snapshots; RestoreState gives 0 and changes nothing for a snapshot cut short.
    virtual void SaveState(cByteStream* stream) const;
    virtual int RestoreState(cByteStream* stream);
    virtual const m4x4& GetInvInitTM() { return m_mInvInitTM; }
    virtual m4x4 GetInitTM();
    virtual void SetInvInitTM(const m4x4& matrix) { m_mInvInitTM = matrix; }
    // Root nodes only.
    virtual void SetPos(const tVect3& position);
    virtual tVect3 GetPos();
    virtual void SetRot(const tVect3& angles);
    virtual void SetRot(const m3x3& rotation);
    virtual m3x3 GetRot();
    virtual tVect3 GetRotAngles();
    virtual void SetPosRel(const tVect3& position);
    virtual tVect3 GetPosRel() { return m_vPosRel; }
    virtual void SetRotRel(const tVect3& angles);
    virtual void SetRotRel(const m3x3& rotation);
    virtual const m3x3& GetRotRel() { return m_mRotRel; }
    virtual tVect3 GetRotRelAngles();
    virtual void SetScaleRel(const tVect3& scale);
    virtual const tVect3& GetScaleRel() { return m_vScaleRel; }
    virtual tVect3 GetScale();
    virtual void SetTM(const m4x4& matrix);
    virtual void InvalidateTM();
    virtual void SyncWith(cBoneStatic* other);
    virtual void Draw() {}
    virtual void DrawShadow(int) {}
    virtual void Update(float) {}
    // A copy for another skeleton, of the node's own class; the parent is left unset. Without
    // copyName the copy borrows the name (BONE_BORROWED_NAME).
    virtual cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName);
    // After the whole skeleton has loaded: 1, or 0 (logged) when the bone's data does not fit it.
    virtual int PostLoad() { return 1; }
    virtual int SetParam(const char* name, const char* value);
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void Dump(int) {}
    // Reads "position", "rotation" and "scale" of the bone's data item; bad values are fatal.
    virtual int Create(cDataItemNode* node);

    void SetFlag(uint16_t bits) { m_nFlags = static_cast<uint16_t>(m_nFlags | bits); }
    void SetFlag(uint16_t bits, int on) { on ? SetFlag(bits) : ResetFlag(bits); }
    void ResetFlag(uint16_t bits) { m_nFlags = static_cast<uint16_t>(m_nFlags & ~bits); }
    uint16_t GetFlags() const { return m_nFlags; }
    int IsFlagSet(uint16_t bits) const { return (m_nFlags & bits) != 0; }
    // On the node and every bone of its offspring, in index order.
    void SetFlagRec(uint16_t bits) { SetFlagOnOffspring(bits, 1); }
    void ResetFlagRec(uint16_t bits) { SetFlagOnOffspring(bits, 0); }

    const char* GetName() const { return m_szName; }
    // Null or "" leaves the node unnamed. A name another bone of the skeleton has is fatal.
    void SetName(const char* name);
    uint8_t GetPartIndex() const { return m_nPartIndex; }
    void SetPartIndex(uint8_t index) { m_nPartIndex = index; }
    uint8_t GetIndexInModel() const { return m_nIndexInModel; }
    void SetIndexInModel(uint8_t index) { m_nIndexInModel = index; }
    cBoneStatic* GetParent() const { return m_pParent; }
    cBoneSkeleton* GetBoneSkel() const { return m_pSkeleton; }
    void SetBoneSkel(cBoneSkeleton* skeleton) { m_pSkeleton = skeleton; }
    const cBoneMask& GetOffspring() const { return m_offspring; }

    void AddChild(cBoneStatic* child);
    void UnlinkFromParent();
    int GetChildrenCount() const;
    cBoneStatic* GetChild(int n) const;
    cBoneStatic* GetRoot();
    // Case-sensitive; null for a null or empty name. FindBone searches the node and its
    // sub-tree depth first, FindReversed the node and its ancestors.
    cBoneStatic* FindBone(const char* name);
    cBoneStatic* FindReversed(const char* name);

    // The world transform, recomputed first when it is out of date.
    const m4x4& GetTM();
    // Replaces the world transform until the node is marked out of date again (how a limb solver
    // places the bones of its limb).
    void OverrideWorldTM(const m4x4& world) { m_mWorldTM = world; }

    void GetInitBound(tAABB& box) const { box = m_initBound; }
    void SetInitBound(const tAABB& box) { m_initBound = box; }
    void GetInitBound(tVect3 (&corners)[8]) const;
    void SetInitBound(const tVect3 (&corners)[8]);
    void GetBound(tVect3 (&corners)[8]);
    void GetBound(tAABB& box);
    // The world boxes of the visible, non-degenerate nodes below this one (not its own).
    void GetExactBound(tAABB& box);

    // Switches of the models' debug drawing.
    static float m_fAxisSize;
    static int m_bDrawMeshes;
    static int m_bDrawSkeleton;
    static int m_bDrawBoundingBoxes;
    static int m_bDrawAxis;
    static int m_bDrawTotalAABB;
    static int m_bDrawModelColl;

protected:
    // The copy made by Clone: the base fields, with the skeleton given.
    void CopyNodeTo(cBoneStatic& copy, cBoneSkeleton* skeleton, int copyName) const;
    // Whether this node is a bone held in its skeleton's array under its index (skeletons hold at
    // most one mask's worth of bones). In line: every lazy transform and animation asks it.
    bool HasMaskBit() const { return m_pSkeleton && m_nIndexInModel < cBoneMask::BITS; }
    // rotation and position into the world transform as a root or under the parent. In line: it
    // is most of every bone's transform update.
    void ComposeWorldTM(const m3x3& rotation, const tVect3& position, const m4x4* parent)
    {
        if (parent)
        {
            Mul4x4(rotation, position, *parent, m_mWorldTM);
            return;
        }
        m_mWorldTM = Mat3x3ToMat4x4(rotation);
        m_mWorldTM.SetRow(3, position);
    }
    void ApplyRelScale();

    // What every transform update reads and writes comes first, in as few cache lines as it fits.
    cBoneStatic* m_pParent = nullptr;
    cBoneSkeleton* m_pSkeleton = nullptr;
    m4x4 m_mWorldTM;
    m3x3 m_mRotRel;
    tVect3 m_vPosRel;
    tVect3 m_vScaleRel;
    uint16_t m_nFlags = BONE_VISIBLE;
    uint8_t m_nIndexInModel = BONE_NO_INDEX;
    uint8_t m_nPartIndex = BONE_NO_INDEX;
    char* m_szName = nullptr;
    m4x4 m_mInvInitTM;
    tAABB m_initBound;
    cBoneMask m_offspring;

private:
    void SetFlagOnOffspring(uint16_t bits, int on);
    void ReleaseName();
    int IsNameTaken(const char* name) const;
};

// The angles (x, y, z) in degrees of a rotation, and the rotation of such angles.
tVect3 RotationToAngles(const m3x3& rotation);
m3x3 AnglesToRotation(const tVect3& angles);

// A box with at least two of its three extents below 0.0001.
int IsBoxDegenerate(const tAABB& box);
// The box with every minimum at +9999999 and every maximum at -9999999.
tAABB EmptyBoneBound();
