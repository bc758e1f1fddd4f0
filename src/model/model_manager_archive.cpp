// Model archives ("FBMA"): skin and definition files one after another, each after its signature
// and name. An archive loads whole or not at all.
#include "quorblet/model_manager.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/model_skin.h"

#include <vector>

namespace
{
// Loads an archive by checking its header and then reading entries, each handled according to its
// signature. A tArchiveLoad records what came in: the definition count before the read, the new
// skins, and the skeletons waiting for PostLoad. The entry readers return 0 on failure, which
// travels up to LoadArchive, and that undoes what the record holds. A name that is loaded already
// counts as a failure too.
constexpr const char* ARCHIVE_TYPE_NAME = "archive";
} // namespace

// What one archive read brought: undone whole when a later entry fails.
struct cModelManager::tArchiveLoad
{
    // Definitions from this index on came from the archive: with 5 loaded before, the new ones
    // start at 5.
    int firstDef = 0;
    std::vector<cModelSkin*> skins;
    std::vector<cBoneSkeleton*> skeletons;
};

int cModelManager::ReadArchiveSkin(cModelFileLoad* file, tArchiveLoad& load)
{
    char name[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(name)) return 0;
    cModelSkin* skin = cModelSkin::Create(nullptr);
    skin->SetName(name);
    if (FindModelSkin(skin->GetName()))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Archive: skin %s is loaded already\n", skin->GetName());
        cModelSkin::Destroy(skin);
        return 0;
    }
    // A skin that fails is destroyed here because it is not in the record yet, so UndoArchive
    // would not find it.
    if (skin->Load(file, 0) != MODEL_SKIN_OK)
    {
        cModelSkin::Destroy(skin);
        return 0;
    }
    load.skins.push_back(skin);
    if (skin->GetBoneSkel()) load.skeletons.push_back(skin->GetBoneSkel());
    return 1;
}

int cModelManager::ReadArchiveDef(cModelFileLoad* file, tArchiveLoad& load)
{
    char name[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(name)) return 0;
    cModelDef* def = cModelDef::Create();
    def->SetName(name);
    if (FindModelDef(def->GetName()))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Archive: model %s is loaded already\n", def->GetName());
        cModelDef::Destroy(def);
        return 0;
    }
    // Added before loading, unlike a skin, so a definition that fails stays in m_defs for
    // UndoArchive to find from firstDef on. The duplicate above was not added and is destroyed
    // directly.
    m_defs.Add(def);
    if (def->Load(file) != MODEL_DEF_OK) return 0;
    if (def->GetBoneSkel()) load.skeletons.push_back(def->GetBoneSkel());
    return 1;
}

int cModelManager::ReadArchiveEntries(cModelFileLoad* file, tArchiveLoad& load)
{
    uint32_t crc = 0;
    if (file->CheckHeader(MODEL_ARCHIVE_SIGNATURE, MODEL_ARCHIVE_VERSION, "", ARCHIVE_TYPE_NAME, crc) !=
        MODEL_HEADER_OK)
        return 0;
    // An entry with an unknown signature ends the reading without failing it; what was read before
    // it goes on to PostLoad.
    while (file->GetRemaining() > 0)
    {
        uint32_t signature = 0;
        if (file->Read(&signature, 1) != 1) return 0;
        int read = 0;
        if (signature == MODEL_SKIN_SIGNATURE)
            read = ReadArchiveSkin(file, load);
        else if (signature == MODEL_DEF_SIGNATURE)
            read = ReadArchiveDef(file, load);
        else
            break;
        if (!read) return 0;
    }
    // PostLoad waits until the entries have been read, and a refusal here still fails the archive
    // as a whole.
    for (cBoneSkeleton* skeleton : load.skeletons)
        if (!skeleton->PostLoad()) return 0;
    return 1;
}

void cModelManager::UndoArchive(const tArchiveLoad& load)
{
    // Skins go first, while their definitions still exist: RemoveSkin goes through the definition,
    // and removing a definition destroys its skins, which would leave stale pointers in this list.
    for (cModelSkin* skin : load.skins)
        RemoveSkin(skin);
    RemoveUnusedDefsFrom(load.firstDef);
}

int cModelManager::PrecacheArchive(const char* path)
{
    if (!path || !fileManager || !fileManager->FileExists(path))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Archive %s not found!\n", path ? path : "");
        return 0;
    }
    cModelFileLoad* file = cModelFileLoadConvert::Create(path);
    if (!file->IsOk())
    {
        file->Destroy();
        QB_FATAL(MESHMAN_CHANNEL, "Could not open file %s\n", path);
        return 0;
    }
    const int read = LoadArchive(file, path);
    // The reader is made here, so it is destroyed here whether or not the load worked.
    file->Destroy();
    return read;
}

int cModelManager::LoadArchive(cModelFileLoad* file, const char* path)
{
    tArchiveLoad load;
    // Taken before anything is read, or the undo would miss definitions the archive added.
    load.firstDef = GetModelDefCount();
    if (ReadArchiveEntries(file, load)) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Archive %s is damaged and was not loaded\n", path);
    UndoArchive(load);
    return 0;
}
