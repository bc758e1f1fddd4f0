// cBoneSkeleton's block in model files: the bone count, then per bone its parent index and a
// bone chunk holding the bone's class name and record.
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"

#include "quorblet/debug_system.h"
#include "quorblet/model.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

namespace
{
// Reads and writes a skeleton as a sequence of bones, each with the index of its parent.
// LoadSkeletonBlock reads the skeleton's class name, creates the object, lets Load fill it bone by
// bone and then runs PostLoad over the finished array. Load starts from an empty skeleton and
// empties it again when a bone fails, so no half-read set of bones is left. Save writes the type,
// the count and the bones in the order in which they are read back.
constexpr uint16_t NO_PARENT = 0xFFFF;
constexpr unsigned CLASS_NAME_MAX = 127;

void LogBad(const char* what, int index)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skeleton block: %s (bone %d)\n", what, index);
}

// A bone's class name: a length of 1 to 127, then the characters.
bool ReadClassName(cModelFileLoad* file, char (&name)[CLASS_NAME_MAX + 1])
{
    unsigned char length = 0;
    if (file->Read(&length, 1) != 1 || length == 0 || length > CLASS_NAME_MAX) return false;
    if (file->ReadMem(name, length) != length) return false;
    // The longest name, 127 characters, puts its terminator at index 127, the last place in the
    // 128-byte buffer.
    name[length] = '\0';
    return true;
}

// A bone of the named class, or a plain cBone (logged) for a class the registry cannot make.
cBoneStatic* CreateBoneOfClass(const char* className, bool& replaced)
{
    cBoneStatic* bone = CreateModelFromReplicator<cBoneStatic>(cModelReplicator::Find(className));
    // Models derive from bones but own a skeleton: as a bone of one they would destroy it twice.
    if (bone && dynamic_cast<cModel*>(bone))
    {
        bone->Destroy();
        bone = nullptr;
    }
    // A rejected model is handled like an unknown class: the caller gets a plain cBone and learns
    // of the swap through this flag.
    replaced = bone == nullptr;
    if (bone) return bone;
    cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n", className);
    return static_cast<cBoneStatic*>(cBone::CreateModel());
}

void LogTooManyBones(int count)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Too many bones (%d) in skeleton! Max is %d\n", count,
                            SKELETON_MAX_BONES);
}

void ModelSubsystemFatal()
{
    QB_FATAL(MESHMAN_CHANNEL, "Fatal error in model subsystem encountered!\n");
}
} // namespace

eSkeletonLoad cBoneSkeleton::Load(cModelFileLoad* file)
{
    DestroyBones();
    uint16_t count = 0;
    if (file->Read(&count, 1) != 1)
    {
        LogBad("cut short before the bone count", 0);
        return SKELETON_LOAD_BAD;
    }
    if (count > SKELETON_MAX_BONES)
    {
        LogTooManyBones(count);
        return SKELETON_LOAD_TOO_MANY_BONES;
    }
    if (!LoadBones(file, count))
    {
        DestroyBones();
        return SKELETON_LOAD_BAD;
    }
    m_tmDirty.SetAll(1);
    m_animDirty.SetAll(1);
    BuildAllMasks();
    return SKELETON_LOAD_OK;
}

int cBoneSkeleton::LoadBones(cModelFileLoad* file, int count)
{
    Reserve(count);
    for (int i = 0; i < count; ++i)
        if (!LoadBone(file, i)) return 0;
    return 1;
}

int cBoneSkeleton::LoadBone(cModelFileLoad* file, int index)
{
    uint16_t parent = NO_PARENT;
    if (file->Read(&parent, 1) != 1) return LogBad("cut short before a parent index", index), 0;
    if (file->BeginChunk() != MCT_BONE) return LogBad("a bone chunk expected", index), 0;
    char className[CLASS_NAME_MAX + 1];
    if (!ReadClassName(file, className)) return LogBad("bad bone class name", index), 0;
    bool replaced = false;
    cBoneStatic* bone = CreateBoneOfClass(className, replaced);
    if (!bone) return LogBad("out of memory", index), 0;
    // The bone enters the array before its record is read, so that if its Load fails, DestroyBones
    // destroys it with the others.
    InsertAt(index, bone);
    // A parent has to come earlier in the file. Bone 3 with parent 1 is linked; with parent 3, or
    // with NO_PARENT, which is 65535, it gets no parent here and loading goes on.
    if (parent < index) m_pBones[parent]->AddChild(bone);
    if (!bone->Load(file)) return LogBad("bad bone record", index), 0;
    if (replaced)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Missing bone replicator for: %s\n",
                                bone->GetName() ? bone->GetName() : "");
    file->EndChunk();
    return !file->HasFailed();
}

void cBoneSkeleton::Save(cModelFileSave* file) const
{
    if (m_nBones > SKELETON_MAX_BONES)
    {
        LogTooManyBones(m_nBones);
        ModelSubsystemFatal();
    }
    GetReplicator()->WriteType(file);
    file->Write(m_nBones);
    for (int i = 0; i < m_nBones; ++i)
    {
        const cBoneStatic* parent = m_pBones[i]->GetParent();
        // The root of an instance has its model as parent, which has no slot in this array, so
        // Holds turns it into NO_PARENT.
        file->Write(Holds(parent) ? uint16_t{parent->GetIndexInModel()} : NO_PARENT);
        file->BeginChunk(MCT_BONE);
        m_pBones[i]->Save(file);
        file->EndChunk();
    }
}

cBoneSkeleton* LoadSkeletonBlock(cModelFileLoad* file)
{
    char className[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(className))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skeleton block: cut short before its class name\n");
        return nullptr;
    }
    cBoneSkeleton* skeleton = CreateModelFromReplicator<cBoneSkeleton>(cModelReplicator::Find(className));
    if (!skeleton)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skeleton block: unknown skeleton class '%s'\n", className);
        return nullptr;
    }
    const eSkeletonLoad result = skeleton->Load(file);
    // PostLoad needs the complete array, and a skeleton that fails it is destroyed like one that
    // failed to load. On success the caller receives the skeleton and has to destroy it.
    if (result == SKELETON_LOAD_OK && skeleton->PostLoad()) return skeleton;
    skeleton->Destroy();
    // The skeleton is destroyed before the fatal report. Too many bones is the one load result
    // that is reported this way; the others just return null.
    if (result == SKELETON_LOAD_TOO_MANY_BONES) ModelSubsystemFatal();
    return nullptr;
}
