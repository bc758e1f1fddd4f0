// Reading the class names that lead the records of controls, channels and clips, and making the
// object of that class through the registry.
#pragma once

#include "quorblet/model_replicator.h"

class cModelFileLoad;

constexpr unsigned ANIM_CLASS_NAME_MAX = 127;

// A length of 1 to 127, then the characters; false when the name is cut short or out of range.
bool ReadAnimClassName(cModelFileLoad* file, char (&name)[ANIM_CLASS_NAME_MAX + 1]);

// The record of the named class made through the registry; null (logged) when no class of that
// name is registered or it is not a TYPE.
template <class TYPE> TYPE* CreateAnimObject(const char* className)
{
    const cModelReplicator* record = cModelReplicator::Find(className);
    if (!record)
    {
        cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n", className);
        return nullptr;
    }
    return CreateModelFromReplicator<TYPE>(record);
}

// The object named by the class name read from the file, or null (logged).
template <class TYPE> TYPE* ReadAnimObject(cModelFileLoad* file)
{
    char name[ANIM_CLASS_NAME_MAX + 1];
    if (!ReadAnimClassName(file, name))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Animation record: class name cut short or out of range\n");
        return nullptr;
    }
    return CreateAnimObject<TYPE>(name);
}
