// The parts chunk of definition files.
#include "model_def_parts.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/model_part.h"

namespace
{
// Clips resolve their keys against the definition's block for the time of a read or write.
struct tDefCanvasScope
{
    explicit tDefCanvasScope(cModelDef& def) { cModelAnim::SetAnimCanvas(&def, &def.GetByteBlock()); }
    ~tDefCanvasScope() { cModelAnim::ClearAnimCanvas(); }
    tDefCanvasScope(const tDefCanvasScope&) = delete;
    tDefCanvasScope& operator=(const tDefCanvasScope&) = delete;
};

// The part of the named class; a class the registry does not know gives a plain part.
cModelPart* CreateModelDefPart(const char* className)
{
    const cModelReplicator* record = cModelReplicator::Find(className);
    if (!record)
    {
        cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n", className);
        record = &MODEL_REPLICATOR(cModelPart);
    }
    return CreateModelFromReplicator<cModelPart>(record);
}

int LoadModelDefPart(cModelDef& def, cModelFileLoad* file)
{
    char className[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(className)) return 0;
    cModelPart* part = CreateModelDefPart(className);
    if (!part) return 0;
    if (part->Load(file) && def.AddPart(part)) return 1;
    part->Destroy();
    return 0;
}
} // namespace

int LoadModelDefParts(cModelDef& def, cModelFileLoad* file)
{
    const tDefCanvasScope canvas(def);
    uint16_t count = 0;
    if (file->Read(&count, 1) != 1) return 0;
    if (count > MODEL_DEF_MAX_PARTS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: %u parts, at most %d\n", def.GetName(), count,
                                MODEL_DEF_MAX_PARTS);
        return 0;
    }
    for (int i = 0; i < count; ++i)
    {
        if (file->BeginChunk() != MCT_PART)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: part %d is not a part chunk\n", def.GetName(),
                                    i);
            return 0;
        }
        const int read = LoadModelDefPart(def, file);
        file->EndChunk();
        if (!read) return 0;
    }
    // The block was read as raw bytes in the file's order.
    if (cModelFileSave::IsBigEndian())
        for (int i = 0; i < def.GetPartCount(); ++i)
            def.GetPart(i)->ConvertBEndian();
    return 1;
}

void SaveModelDefParts(const cModelDef& def, cModelFileSave* file)
{
    if (!def.GetPartCount()) return;
    const tDefCanvasScope canvas(const_cast<cModelDef&>(def));
    file->BeginChunk(MCT_PARTS);
    file->Write(def.GetPartCount());
    for (int i = 0; i < def.GetPartCount(); ++i)
    {
        file->BeginChunk(MCT_PART);
        def.GetPart(i)->Save(file);
        file->EndChunk();
    }
    file->EndChunk();
}
