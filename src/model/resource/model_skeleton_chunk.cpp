// Reading the skeleton chunk of definition and skin files.
#include "model_skeleton_chunk.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/model_log.h"

cBoneSkeleton* ReadSkeletonChunk(cModelFileLoad* file, bool& truncated)
{
    char className[MODEL_STRING_MAX + 2];
    truncated = !file->ReadStaticString(className);
    if (truncated) return nullptr;
    cBoneSkeleton* skeleton = CreateModelFromReplicator<cBoneSkeleton>(cModelReplicator::Find(className));
    if (!skeleton)
    {
        cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n", className);
        return nullptr;
    }
    if (skeleton->Load(file) == SKELETON_LOAD_OK) return skeleton;
    skeleton->Destroy();
    return nullptr;
}
