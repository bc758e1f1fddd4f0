// cBoneSkeleton: the bone array, lookups and hierarchy edits.
#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_limb_target.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_log.h"
#include "quorblet/model_memory.h"

#include <cstring>

// Owns the skeleton's bones in one array and keeps a bone's slot, the index stored in the bone and
// its pointer back to the skeleton in step. InsertAt and RemoveAt do the array work; InsertBone,
// RemoveBone and SetRootBone also relink parents and renew the matrices. Rebuild takes the current
// pose as the initial one by storing each bone's inverse matrix, and renews the masks as well.
// InsertBone places parents ahead of their children, an order that the file loader and Clone
// depend on to link them.
QB_REGISTER_MODEL_CLASS(cBoneSkeleton, "BoneSkeleton", nullptr, 32, 8);

namespace
{
cBoneStatic* CreateBone(const char* className)
{
    return CreateModelFromReplicator<cBoneStatic>(className ? cModelReplicator::Find(className) : nullptr);
}

// Consulted only after the name lookup has failed, so a bone that is really called "Root" is
// treated as an ordinary existing bone.
bool IsRootName(const char* name)
{
    return !name || !*name || std::strcmp(name, "Root") == 0;
}
} // namespace

cBoneSkeleton::cBoneSkeleton()
{
    m_animDirty.SetAll(1);
    m_tmDirty.SetAll(1);
}

cBoneSkeleton::~cBoneSkeleton()
{
    delete m_pState;
    DestroyBones();
}

void cBoneSkeleton::DestroyBones()
{
    for (int i = 0; i < m_nBones; ++i)
        m_pBones[i]->Destroy();
    void* array = m_pBones;
    ModelFree(array);
    m_pBones = nullptr;
    m_nBones = m_nCapacity = 0;
}

void cBoneSkeleton::Reserve(int count)
{
    if (count <= m_nCapacity) return;
    m_pBones =
        static_cast<cBoneStatic**>(ModelRealloc(m_pBones, count * static_cast<int>(sizeof(cBoneStatic*))));
    m_nCapacity = static_cast<uint16_t>(count);
}

// The parent of an instance's first bone is its model and not a bone of the array; this test tells
// the two apart. The index is bounded before the slot is read, and the slot must hold this very
// pointer.
bool cBoneSkeleton::Holds(const cBoneStatic* bone) const
{
    return bone && bone->GetBoneSkel() == this && bone->GetIndexInModel() < m_nBones &&
           m_pBones[bone->GetIndexInModel()] == bone;
}

int cBoneSkeleton::GetBoneIndex(const char* name) const
{
    if (!name || !*name) return -1;
    for (int i = 0; i < m_nBones; ++i)
        if (m_pBones[i]->GetName() && std::strcmp(m_pBones[i]->GetName(), name) == 0) return i;
    return -1;
}

cBoneStatic* cBoneSkeleton::GetBone(const char* name) const
{
    const int index = GetBoneIndex(name);
    return index < 0 ? nullptr : m_pBones[index];
}

// A refused bone stays with the caller. An accepted one gets a slot and an index here, but no
// parent and no rebuilt matrices or masks.
int cBoneSkeleton::AddBone(cBoneStatic* bone)
{
    if (m_nBones >= SKELETON_MAX_BONES)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skeleton full: bone '%s' not added (max is %d)\n",
                                bone->GetName() ? bone->GetName() : "", SKELETON_MAX_BONES);
        return 0;
    }
    InsertAt(m_nBones, bone);
    return 1;
}

void cBoneSkeleton::InsertAt(int index, cBoneStatic* bone)
{
    Reserve(m_nBones + 1);
    // With 4 bones and index 1, three pointers move from slots 1 to 3 into slots 2 to 4; Reserve
    // has to come first to make slot 4 exist.
    std::memmove(m_pBones + index + 1, m_pBones + index, (m_nBones - index) * sizeof(cBoneStatic*));
    m_pBones[index] = bone;
    ++m_nBones;
    bone->SetBoneSkel(this);
    for (int i = index; i < m_nBones; ++i)
        m_pBones[i]->SetIndexInModel(static_cast<uint8_t>(i));
}

void cBoneSkeleton::RemoveAt(int index)
{
    std::memmove(m_pBones + index, m_pBones + index + 1, (m_nBones - index - 1) * sizeof(cBoneStatic*));
    --m_nBones;
    for (int i = index; i < m_nBones; ++i)
        m_pBones[i]->SetIndexInModel(static_cast<uint8_t>(i));
}

cBoneStatic* cBoneSkeleton::InsertBone(int kind, const char* existingName, const char* className,
                                       const char* newName, const tVect3& position, const tVect3& angles,
                                       const tVect3& scale)
{
    cBoneStatic* existing = GetBone(existingName);
    if (!existing && !IsRootName(existingName)) return nullptr;
    if (existing && kind != BONE_INSERT_ABOVE && kind != BONE_INSERT_BELOW &&
        kind != BONE_INSERT_BELOW_ADOPTING)
        return nullptr;
    if (m_nBones >= SKELETON_MAX_BONES)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skeleton full: bone '%s' not inserted\n",
                                newName ? newName : "");
        return nullptr;
    }
    cBoneStatic* bone = CreateBone(className);
    if (!bone) QB_FATAL(MESHMAN_CHANNEL, "Could not create bone of type: '%s'\n", className ? className : "");
    bone->SetBoneSkel(this);
    const int at = existing ? existing->GetIndexInModel() : 0;
    if (!existing)
    {
        InsertAt(0, bone);
        if (m_nBones > 1) bone->AddChild(m_pBones[1]);
    }
    else if (kind == BONE_INSERT_ABOVE)
    {
        if (existing->GetParent()) existing->GetParent()->AddChild(bone);
        bone->AddChild(existing);
        bone->SetPosRel(position);
        // The new bone takes the slot of the existing one, which moves up by one, so the parent
        // still comes first.
        InsertAt(at, bone);
    }
    else
    {
        // The new bone is not in the array yet, so this scan cannot make it adopt itself.
        for (int i = 0; kind == BONE_INSERT_BELOW_ADOPTING && i < m_nBones; ++i)
            if (m_pBones[i]->GetParent() == existing) bone->AddChild(m_pBones[i]);
        bone->SetPosRel(position);
        existing->AddChild(bone);
        InsertAt(at + 1, bone);
    }
    bone->SetName(newName);
    bone->SetRotRel(angles);
    bone->SetScaleRel(scale);
    Rebuild();
    return bone;
}

void cBoneSkeleton::RemoveBone(cBoneStatic* bone)
{
    QB_ASSERT(bone != NULL);
    if (!bone) return;
    QB_ASSERT(bone->GetBoneSkel() == this);
    if (!Holds(bone)) return;
    for (int i = 0; i < m_nBones; ++i)
        if (m_pBones[i]->GetParent() == bone)
        {
            RemoveBone(m_pBones[i]);
            // The nested call has shifted the array by one or more slots, so the scan starts over.
            // For a chain A, B, C, removing A destroys C, then B, then A.
            i = -1;
        }
    RemoveAt(bone->GetIndexInModel());
    bone->UnlinkFromParent();
    bone->Destroy();
    Rebuild();
}

cBoneStatic* cBoneSkeleton::ChangeBoneType(cBoneStatic* bone, const char* className)
{
    cBoneStatic* replacement = CreateBone(className);
    if (!replacement)
        QB_FATAL(MESHMAN_CHANNEL, "Could not ChangeBoneType of bone %s to %s\n",
                 bone->GetName() ? bone->GetName() : "", className ? className : "");
    if (bone->GetParent()) bone->GetParent()->AddChild(replacement);
    replacement->SetName(bone->GetName());
    replacement->SetFlag(bone->GetFlags() & ~BONE_BORROWED_NAME);
    replacement->SetPosRel(bone->GetPosRel());
    replacement->SetRotRel(bone->GetRotRel());
    replacement->SetScaleRel(bone->GetScaleRel());
    replacement->SetIndexInModel(bone->GetIndexInModel());
    replacement->SetPartIndex(bone->GetPartIndex());
    replacement->SetBoneSkel(this);
    // The inverse matrix is carried over instead of calling Rebuild, which would derive a new one
    // from the current pose.
    replacement->SetInvInitTM(bone->GetInvInitTM());
    if (replacement->IsKindOf(MODEL_REPLICATOR(cBoneLimbTarget)))
        static_cast<cBoneLimbTarget*>(replacement)->Copy(bone);
    for (int i = 0; i < m_nBones; ++i)
    {
        if (m_pBones[i]->GetParent() == bone) replacement->AddChild(m_pBones[i]);
        if (m_pBones[i] == bone) m_pBones[i] = replacement;
    }
    bone->UnlinkFromParent();
    bone->SetBoneSkel(nullptr);
    bone->Destroy();
    BuildAllMasks();
    replacement->InvalidateTM();
    return replacement;
}

void cBoneSkeleton::SetRootBone(cBoneStatic* root, m4x4* transform)
{
    QB_ASSERT(root != NULL);
    if (!root) return;
    QB_ASSERT(root->GetBoneSkel() == this);
    if (!Holds(root) || !root->GetParent()) return;
    if (transform) *transform = *transform * root->GetTM();
    // Unlinked first, so that removing the old root below spares this bone and its children. If A
    // holds B and C, and C holds D, making C the root leaves C and D in slots 0 and 1.
    root->UnlinkFromParent();
    // The root of an instance hangs under its model: it is already the root bone.
    if (root != m_pBones[0]) RemoveBone(m_pBones[0]);
    root->SetPosRel(nullVect);
    root->SetRotRel(i3x3);
    m_tmDirty.SetAll(1);
    for (int i = 0; i < m_nBones; ++i)
        m_pBones[i]->SetInvInitTM(ModelMatInv(m_pBones[i]->GetTM()));
}

void cBoneSkeleton::BuildAllMasks()
{
    for (int i = 0; i < m_nBones; ++i)
        if (!Holds(m_pBones[i]->GetParent())) m_pBones[i]->BuildMasks();
}

void cBoneSkeleton::Rebuild()
{
    m_tmDirty.SetAll(1);
    for (int i = 0; i < m_nBones; ++i)
    {
        m_pBones[i]->SetIndexInModel(static_cast<uint8_t>(i));
        m_pBones[i]->SetInvInitTM(ModelMatInv(m_pBones[i]->GetTM()));
    }
    BuildAllMasks();
}

int cBoneSkeleton::PostLoad()
{
    // This is a pass of its own after loading, since a bone's PostLoad may look up others by name,
    // as cBoneRefTarget does, and those can have a higher index.
    for (int i = 0; i < m_nBones; ++i)
        if (!m_pBones[i]->PostLoad()) return 0;
    return 1;
}
