// cBoneStatic: names, hierarchy, lazy world transforms, setters and bounds.
#include "quorblet/bone_static.h"

#include "bone_children.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_box.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_log.h"

#include <cstring>

QB_REGISTER_MODEL_CLASS(cBoneStatic, "BoneStatic", nullptr, 32, 8);

float cBoneStatic::m_fAxisSize = 0.3f;
int cBoneStatic::m_bDrawMeshes = 1;
int cBoneStatic::m_bDrawSkeleton = 0;
int cBoneStatic::m_bDrawBoundingBoxes = 0;
int cBoneStatic::m_bDrawAxis = 0;
int cBoneStatic::m_bDrawTotalAABB = 0;
int cBoneStatic::m_bDrawModelColl = 0;

namespace
{
// Scale components this close to 1 are taken as 1.
constexpr float SCALE_LOW = 0.99f;
constexpr float SCALE_HIGH = 1.01f;
constexpr float DEGENERATE_EXTENT = 0.0001f;
} // namespace

// A box thin along one axis is a flat sheet and still counts; thin along two or three it is a line
// or a point. A 1 by 1 by 0 box passes, a 1 by 0 by 0 box is degenerate.
int IsBoxDegenerate(const tAABB& box)
{
    int thin = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (box.max[axis] - box.min[axis] < DEGENERATE_EXTENT) ++thin;
    return thin >= 2;
}

tVect3 RotationToAngles(const m3x3& rotation)
{
    tVect3 angles;
    // The angles go out in the order z, x, y, and AnglesToRotation must pass them in that same
    // order, or saved rotations would come back different.
    MatToAngles(rotation, angles.z, angles.x, angles.y);
    return angles;
}

m3x3 AnglesToRotation(const tVect3& angles)
{
    m3x3 rotation;
    return rotation.AnglesToMat3x3(angles.z, angles.x, angles.y);
}

tAABB EmptyBoneBound()
{
    tAABB box;
    box.Init();
    return box;
}

// Starts as an identity pose with unit scale. The zero-sized bound is degenerate by
// IsBoxDegenerate, so a bone that never gets a bound adds nothing to GetExactBound.
cBoneStatic::cBoneStatic()
    : m_mWorldTM(i4x4), m_mRotRel(i3x3), m_vPosRel(nullVect), m_vScaleRel(1, 1, 1), m_mInvInitTM(i4x4),
      m_initBound(0, 0, 0, 0, 0, 0)
{
}

cBoneStatic::~cBoneStatic()
{
    ReleaseName();
}

void cBoneStatic::ReleaseName()
{
    // A borrowed name belongs to the bone this one was cloned from and must not be freed here.
    if (m_szName && !IsFlagSet(BONE_BORROWED_NAME)) cDebugSystem::SafeFree(m_szName);
    m_szName = nullptr;
}

int cBoneStatic::IsNameTaken(const char* name) const
{
    // A bone outside a skeleton has no others to clash with.
    if (!m_pSkeleton) return 0;
    for (unsigned i = 0; i < m_pSkeleton->GetBoneCount(); ++i)
    {
        const cBoneStatic* other = m_pSkeleton->GetBone(static_cast<int>(i));
        if (other != this && other->m_szName && std::strcmp(other->m_szName, name) == 0) return 1;
    }
    return 0;
}

void cBoneStatic::SetName(const char* name)
{
    // The old name goes while the borrowed flag still describes it; clearing the flag first would
    // free another bone's name. The argument must not be this bone's own name, which may be freed
    // before the copy is made.
    ReleaseName();
    ResetFlag(BONE_BORROWED_NAME);
    if (!name || !*name) return;
    m_szName = cDebugSystem::sstrdup_dbg(name);
    if (IsNameTaken(name))
        QB_FATAL(MESHMAN_CHANNEL, "A bone with this very name '%s' already exists!\n", name);
}

// World matrices are computed on demand. A bone with a mask bit returns its stored matrix until
// the skeleton marks it stale, while one without a bit recomputes at each call. The returned
// reference sees later updates, so copy it to keep a pose.
const m4x4& cBoneStatic::GetTM()
{
    if (HasMaskBit())
    {
        if (!m_pSkeleton->IsTMInvalid(m_nIndexInModel)) return m_mWorldTM;
        m_pSkeleton->ValidateTM(m_nIndexInModel);
    }
    // UpdateTM asks the parent for its own GetTM, so stale ancestors are brought up to date on the
    // way.
    UpdateTM(IsFlagSet(BONE_ABSOLUTE));
    return m_mWorldTM;
}

// Each of the first three rows is one axis of the bone and is stretched by its own factor, while
// row 3, the position, is untouched. A factor of 1.005 is skipped, 1.02 is applied.
void cBoneStatic::ApplyRelScale()
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float s = m_vScaleRel[axis];
        if (s >= SCALE_LOW && s <= SCALE_HIGH) continue;
        for (int column = 0; column < 3; ++column)
            m_mWorldTM.m[axis][column] *= s;
    }
}

void cBoneStatic::UpdateTM(int absolute)
{
    // Without a parent, or when absolute, the relative pose is used as the world pose.
    const bool underParent = m_pParent && !absolute;
    ComposeWorldTM(m_mRotRel, m_vPosRel, underParent ? &m_pParent->GetTM() : nullptr);
    ApplyRelScale();
}

// Must accompany every change to the pose or the parent. The descendants are marked through the
// mask, without walking the tree, so m_offspring has to match the current hierarchy.
void cBoneStatic::InvalidateTM()
{
    SetFlag(BONE_TM_CHANGED);
    if (!m_pSkeleton) return;
    m_pSkeleton->InvalidateTM(m_offspring);
    // A bone's own bit is not part of its offspring mask.
    if (HasMaskBit()) m_pSkeleton->InvalidateTM(m_nIndexInModel);
}

// Collects all descendants, not just children. In a chain of bones 0, 1, 2 bone 1 gets {2} and
// bone 0 gets {1, 2}. The scan starts after this bone's index, so children must come later in the
// skeleton than their parents.
void cBoneStatic::BuildMasks()
{
    m_offspring = cBoneMask();
    if (!m_pSkeleton) return;
    const int count = static_cast<int>(m_pSkeleton->GetBoneCount());
    for (int j = m_nIndexInModel + 1; j < count; ++j)
    {
        cBoneStatic* bone = m_pSkeleton->GetBone(j);
        if (bone->m_pParent != this) continue;
        // The child's mask has to be complete before it is merged below.
        bone->BuildMasks();
        m_offspring.Set(bone->m_nIndexInModel);
        m_offspring.Add(bone->m_offspring);
    }
}

m4x4 cBoneStatic::GetInitTM()
{
    return ModelMatInv(GetInvInitTM());
}

void cBoneStatic::SetPos(const tVect3& position)
{
    // World values can be stored as relative ones only at a root, where the two are the same.
    QB_ASSERT(m_pParent == NULL);
    SetPosRel(position);
}

tVect3 cBoneStatic::GetPos()
{
    return GetTM().Row(3);
}

void cBoneStatic::SetRot(const tVect3& angles)
{
    SetRot(AnglesToRotation(angles));
}

void cBoneStatic::SetRot(const m3x3& rotation)
{
    QB_ASSERT(m_pParent == NULL);
    SetRotRel(rotation);
}

m3x3 cBoneStatic::GetRot()
{
    return Mat4x4ToMat3x3(GetTM());
}

tVect3 cBoneStatic::GetRotAngles()
{
    return RotationToAngles(GetRot());
}

void cBoneStatic::SetPosRel(const tVect3& position)
{
    InvalidateTM();
    m_vPosRel = position;
}

void cBoneStatic::SetRotRel(const tVect3& angles)
{
    SetRotRel(AnglesToRotation(angles));
}

void cBoneStatic::SetRotRel(const m3x3& rotation)
{
    InvalidateTM();
    m_mRotRel = rotation;
}

tVect3 cBoneStatic::GetRotRelAngles()
{
    return RotationToAngles(GetRotRel());
}

void cBoneStatic::SetScaleRel(const tVect3& scale)
{
    InvalidateTM();
    m_vScaleRel = scale;
}

tVect3 cBoneStatic::GetScale()
{
    // Factors multiply component by component up to the root, with rotations between the bones
    // left out of account.
    return m_pParent ? m_vScaleRel * m_pParent->GetScale() : m_vScaleRel;
}

// The matrix becomes the relative pose. m_vScaleRel stays as it was, so UpdateTM still applies it
// on top.
void cBoneStatic::SetTM(const m4x4& matrix)
{
    InvalidateTM();
    m_mRotRel = Mat4x4ToMat3x3(matrix);
    m_vPosRel = matrix.Row(3);
}

void cBoneStatic::SyncWith(cBoneStatic* other)
{
    // Called for its side effect: updating can advance the other bone's animation, as cBoneSpine
    // does in UpdateTM, and the relative pose copied below should be the current one.
    other->GetTM();
    // Who owns the name stays with each node: taking the leader's bit would leak or free a name.
    m_nFlags =
        static_cast<uint16_t>((other->m_nFlags & ~BONE_BORROWED_NAME) | (m_nFlags & BONE_BORROWED_NAME));
    SetPosRel(other->GetPosRel());
    SetRotRel(other->GetRotRel());
}

// Reaches the descendants through the offspring mask, so BuildMasks must have run since the last
// change of hierarchy. Bones past the mask's width can't be listed in it.
void cBoneStatic::SetFlagOnOffspring(uint16_t bits, int on)
{
    SetFlag(bits, on);
    const int count = m_pSkeleton ? static_cast<int>(m_pSkeleton->GetBoneCount()) : 0;
    for (int i = 0; i < count && i < cBoneMask::BITS; ++i)
        if (m_offspring.IsSet(i)) m_pSkeleton->GetBone(i)->SetFlag(bits, on);
}

// Only the parent pointer is set. The masks are not rebuilt here, so BuildMasks must run before
// changes to this bone can mark the new child stale.
void cBoneStatic::AddChild(cBoneStatic* child)
{
    child->m_pParent = this;
    child->InvalidateTM();
}

void cBoneStatic::UnlinkFromParent()
{
    m_pParent = nullptr;
    InvalidateTM();
}

int cBoneStatic::GetChildrenCount() const
{
    int count = 0;
    // The visitor's result tells whether to go on; ++count is never zero, so all children are
    // visited.
    ForEachChild(*this, [&](cBoneStatic&) { return ++count; });
    return count;
}

cBoneStatic* cBoneStatic::GetChild(int n) const
{
    cBoneStatic* found = nullptr;
    ForEachChild(*this,
                 [&](cBoneStatic& bone)
                 {
                     // n counts down at each child. One that is negative or too large never meets
                     // zero at a child, and the result is null.
                     if (n-- == 0) found = &bone;
                     return !found;
                 });
    return found;
}

cBoneStatic* cBoneStatic::GetRoot()
{
    cBoneStatic* node = this;
    while (node->m_pParent)
        node = node->m_pParent;
    return node;
}

// Searches this bone first, then each child's whole subtree before the next child, and stops at
// the first match.
cBoneStatic* cBoneStatic::FindBone(const char* name)
{
    if (!name || !*name) return nullptr;
    if (m_szName && std::strcmp(m_szName, name) == 0) return this;
    cBoneStatic* found = nullptr;
    ForEachChild(*this, [&](cBoneStatic& bone) { return !(found = bone.FindBone(name)); });
    return found;
}

// Searches upwards, from this bone to the root, so siblings and descendants are not considered.
cBoneStatic* cBoneStatic::FindReversed(const char* name)
{
    if (!name || !*name) return nullptr;
    for (cBoneStatic* node = this; node; node = node->m_pParent)
        if (node->m_szName && std::strcmp(node->m_szName, name) == 0) return node;
    return nullptr;
}

void cBoneStatic::GetInitBound(tVect3 (&corners)[8]) const
{
    AABB2OOBB(m_initBound, corners);
}

void cBoneStatic::SetInitBound(const tVect3 (&corners)[8])
{
    // Only the axis-aligned box around the corners is kept; a tilted box comes back from
    // GetInitBound larger and upright.
    OOBB2AABB(corners, m_initBound);
}

// These corners turn with the bone, whereas the tAABB form encloses them in an upright box.
void cBoneStatic::GetBound(tVect3 (&corners)[8])
{
    AABB2OOBB(m_initBound, corners, GetTM());
}

void cBoneStatic::GetBound(tAABB& box)
{
    TransformAABB(m_initBound, GetTM(), box);
}

// Covers the bones below this one but not its own bound. A hidden bone is left out while its
// descendants still count, because the recursion runs before the visibility test. Without
// descendants the box stays empty.
void cBoneStatic::GetExactBound(tAABB& box)
{
    box = EmptyBoneBound();
    ForEachChild(*this,
                 [&](cBoneStatic& bone)
                 {
                     tAABB below;
                     bone.GetExactBound(below);
                     box.Add(below);
                     if (bone.IsFlagSet(BONE_VISIBLE) && !IsBoxDegenerate(bone.m_initBound))
                     {
                         bone.GetBound(below);
                         box.Add(below);
                     }
                     return true;
                 });
}

// The parent link is not copied and has to be set by the caller. Index and offspring mask are
// taken over as they are, so the copy must sit at the same index in a skeleton of the same order.
void cBoneStatic::CopyNodeTo(cBoneStatic& copy, cBoneSkeleton* skeleton, int copyName) const
{
    copy.m_nFlags = m_nFlags;
    copy.m_mWorldTM = m_mWorldTM;
    copy.m_mInvInitTM = m_mInvInitTM;
    copy.m_vPosRel = m_vPosRel;
    copy.m_mRotRel = m_mRotRel;
    copy.m_vScaleRel = m_vScaleRel;
    copy.m_initBound = m_initBound;
    copy.m_nIndexInModel = m_nIndexInModel;
    copy.m_nPartIndex = m_nPartIndex;
    copy.m_offspring = m_offspring;
    copy.m_pSkeleton = skeleton;
    if (copyName)
    {
        copy.ResetFlag(BONE_BORROWED_NAME);
        copy.SetName(m_szName);
        return;
    }
    // The copy points at this bone's name and is flagged so that it won't free it; this bone must
    // outlive it or keep its name unchanged meanwhile.
    copy.m_szName = m_szName;
    copy.SetFlag(BONE_BORROWED_NAME);
}

cBoneStatic* cBoneStatic::Clone(cBoneSkeleton* skeleton, int copyName)
{
    // The replicator creates the object's actual class, so a derived bone is cloned as its own
    // kind.
    auto* copy = static_cast<cBoneStatic*>(GetReplicator()->CreateInstance());
    if (!copy) return nullptr;
    CopyNodeTo(*copy, skeleton, copyName);
    return copy;
}

// Reached when no derived class took the parameter, hence the fatal report.
int cBoneStatic::SetParam(const char* name, const char*)
{
    QB_FATAL(MESHMAN_CHANNEL, "Bone %s doesn't support parameter %s\n", m_szName ? m_szName : "",
             name ? name : "");
    return 0;
}

int cBoneStatic::GameSave(cByteStream&)
{
    return 1;
}

int cBoneStatic::GameLoad(cByteStream&)
{
    return 1;
}
