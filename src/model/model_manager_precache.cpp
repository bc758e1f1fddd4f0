// Loading definitions, skins and animation packs once, everything a model name needs, and the
// precache passes that free what a level no longer uses.
#include "quorblet/model_manager.h"

#include "quorblet/anim_pak.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/model_path.h"
#include "quorblet/model_skin.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Either separator counts, since names are still as the caller wrote them here. A bare "orc.skin"
// has no folder and is turned away by Precache before any loading starts.
bool HasModelFolder(const char* name)
{
    return std::strchr(name, '/') || std::strchr(name, '\\');
}

// The stream's definition with its skeleton post-loaded: false (the definition emptied) when the
// stream is damaged or cut short.
bool LoadDefStream(cModelDef* def, cModelFileLoad* file)
{
    // PostLoad needs the bones that Load has just read, so the order is fixed. A definition
    // without a skeleton is accepted as it is.
    if (def->Load(file) != MODEL_DEF_OK) return false;
    if (!def->GetBoneSkel() || def->GetBoneSkel()->PostLoad()) return true;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: its skeleton does not fit its bones\n",
                            def->GetName());
    return false;
}

// The path as names of cached resources are kept.
std::string NormalisedModelPath(const char* path)
{
    // The buffer leaves room for a terminator, so longer input is cut. Null becomes an empty
    // string, which stays empty.
    char normalised[MODEL_PATH_SIZE] = {};
    std::snprintf(normalised, sizeof(normalised), "%s", path ? path : "");
    NormalizeModelPath(normalised, sizeof(normalised));
    return normalised;
}

// The pack's name: the file name without folder and extension, then ".ap", normalised.
std::string AnimPakName(const char* path)
{
    std::string name(path);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Only the last dot counts, and only after the folder is gone, so a dot in a folder name
    // cannot cut the path. "Anims/Run.v2.dat" becomes "Run.v2", then "Run.v2.ap", and is kept as
    // "./run.v2.ap".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return NormalisedModelPath((name + ".ap").c_str());
}

// The pack of the stream added to the skin's definition: false (logged) when it is damaged.
bool AddAnimPakFrom(cModelDef* def, const char* name, cModelFileLoad* file)
{
    // The definition takes the pack over only when AddAnimPak returns nonzero. A damaged pack and
    // a definition that already holds its maximum both end in the Destroy below.
    auto* pack = static_cast<cModelAnimPak*>(cModelAnimPak::CreateModel());
    pack->SetName(name);
    if (pack->Load(file) == ANIM_PAK_OK && def->AddAnimPak(pack)) return true;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Animation pak %s was not loaded\n", name);
    pack->Destroy();
    return false;
}
} // namespace

// Returns the definition already held under the normalised path, or loads it. The new definition
// is listed before it is loaded, so a failed load has to take it out again through RemoveModelDef
// rather than just destroy it.
cModelDef* cModelManager::PrecacheModel(const char* path)
{
    int position = 0;
    if (cModelDef* def = SearchModelDef(NormalisedModelPath(path).c_str(), position)) return def;
    cModelDef* def = cModelDef::Create();
    def->SetName(path);
    QB_ASSERT(SearchModelDef(def->GetName(), position) == nullptr);
    m_defs.Add(def);
    if (def->Precache(path)) return def;
    RemoveModelDef(def);
    return nullptr;
}

// The stream is read only when no definition has this name yet. Here the definition joins the list
// after a successful load, so a failed one can be destroyed directly. The stream stays with the
// caller.
cModelDef* cModelManager::PrecacheModel(const char* name, cModelFileLoad* file)
{
    if (cModelDef* def = FindModelDef(NormalisedModelPath(name).c_str())) return def;
    cModelDef* def = cModelDef::Create();
    def->SetName(name);
    if (!LoadDefStream(def, file))
    {
        cModelDef::Destroy(def);
        return nullptr;
    }
    m_defs.Add(def);
    return def;
}

// The converting stream lives only for this call. It is destroyed whether the definition was
// loaded, found or refused.
cModelDef* cModelManager::PrecacheModel(const char* name, cFile* file)
{
    cModelFileLoad* stream = cModelFileLoadConvert::Create(file);
    cModelDef* def = PrecacheModel(name, stream);
    stream->Destroy();
    return def;
}

// Removes the definitions from index first on that have neither skins nor clones. Those before
// first are left alone even when unused, because they were there before the load that failed. The
// loop runs downwards so that a removal does not shift entries still to be visited.
void cModelManager::RemoveUnusedDefsFrom(int first)
{
    for (int i = m_defs.GetLast(); i >= first; --i)
        if (m_defs[i]->GetSkinCount() == 0 && m_defs[i]->GetCloneCount() == 0) RemoveModelDef(m_defs[i]);
}

cModelSkin* cModelManager::PrecacheSkin(const char* path)
{
    if (cModelSkin* skin = FindModelSkin(NormalisedModelPath(path).c_str())) return skin;
    // The count is taken before loading, so that after a failure every index from here on belongs
    // to a definition added during the load.
    const int defCount = GetModelDefCount();
    cModelSkin* skin = cModelSkin::Create(nullptr);
    skin->SetName(path);
    int position = 0;
    QB_ASSERT(SearchSkin(skin->GetName(), position) == nullptr);
    if (skin->Precache(path)) return skin;
    // The skin has to go before the sweep, which passes over a definition that still counts a
    // skin.
    RemoveSkin(skin);
    // A definition the damaged skin brought along is not kept.
    RemoveUnusedDefsFrom(defCount);
    return nullptr;
}

cModelSkin* cModelManager::PrecacheSkin(const char* name, cFile* file)
{
    // The skin is made before the lookup so that the search uses the name as SetName stores it.
    // When that name is already held, the new skin is dropped and the file is not read.
    cModelSkin* skin = cModelSkin::Create(nullptr);
    skin->SetName(name);
    if (cModelSkin* held = FindModelSkin(skin->GetName()))
    {
        cModelSkin::Destroy(skin);
        return held;
    }
    const int defCount = GetModelDefCount();
    if (skin->Load(cModelFileLoadConvert::Create(file), 1) == MODEL_SKIN_OK) return skin;
    cModelSkin::Destroy(skin);
    RemoveUnusedDefsFrom(defCount);
    return nullptr;
}

void cModelManager::PrecacheAnimPak(cModelSkin* skin, const char* path, cFile* file)
{
    // Without a skin, a path or a definition there is nothing to attach the pack to, and the call
    // does nothing.
    if (!skin || !path || !*path || !skin->GetModelDef()) return;
    const std::string name = AnimPakName(path);
    if (skin->GetModelDef()->GetAnimPak(name.c_str())) return;
    cModelFileLoad* stream = cModelFileLoadConvert::Create(file);
    AddAnimPakFrom(skin->GetModelDef(), name.c_str(), stream);
    stream->Destroy();
}

// Walks the comma-separated packs of a model name and adds to the definition those it lacks. The
// first pack that cannot be loaded ends the walk with 0, while packs added before it stay. A name
// without packs gives 1.
int cModelManager::PrecacheAnimPaks(cModelSkin* skin, const char* name)
{
    cModelDef* def = skin->GetModelDef();
    char pak[MODEL_PATH_SIZE];
    for (int index = 0; SplitModelAnimPak(name, index, pak, sizeof(pak)); ++index)
    {
        if (def->GetAnimPak(pak)) continue;
        char candidates[3][MODEL_PATH_SIZE] = {};
        // The candidates are tried in order: beside the skin, beside the definition, then the path
        // as given. For skin "/models/orc/red.skin" and pack "./run.ap" the first is
        // "/models/orc/run.ap". A candidate too long for its buffer is left empty and skipped, and
        // the first file that exists wins.
        GetAbsoluteModelPath(candidates[0], MODEL_PATH_SIZE, skin->GetName(), pak);
        GetAbsoluteModelPath(candidates[1], MODEL_PATH_SIZE, def->GetName(), pak);
        std::snprintf(candidates[2], MODEL_PATH_SIZE, "%s", pak);
        cModelFileLoad* file = nullptr;
        for (const char* candidate : candidates)
            if (!file && *candidate && fileManager && fileManager->FileExists(candidate))
                file = cModelFileLoadConvert::Create(candidate);
        // Names come from saves and scripts: a pack that is nowhere is a warning, like a missing skin.
        if (!file)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Animation pak %s not found!\n", pak);
            return 0;
        }
        // A pack that exists but cannot be opened as a stream is reported as fatal, unlike one
        // that is not found.
        if (!file->IsOk())
        {
            file->Destroy();
            QB_FATAL(MESHMAN_CHANNEL, "Could not precache animation pak: %s\n", pak);
            return 0;
        }
        const bool added = AddAnimPakFrom(def, pak, file);
        file->Destroy();
        if (!added) return 0;
    }
    return 1;
}

// Having no first-person skin, or having them switched off by the load options, counts as success.
// Otherwise that skin must load and must have a makeup of the same name as the main skin.
int cModelManager::PrecacheFirstPerson(cModelSkin* skin, const char* makeup)
{
    const char* firstPerson = skin->GetSkin1stPerson();
    if (!firstPerson || !*firstPerson || TestLoadOptions(MODEL_LOAD_NO_1ST_PERSON)) return 1;
    char path[MODEL_PATH_SIZE] = {};
    std::strncpy(path, firstPerson, MODEL_PATH_SIZE - 1);
    NormalizeModelPath(path, sizeof(path));
    cModelSkin* hands = PrecacheSkin(path);
    return hands ? hands->PrecacheMakeup(makeup) : 0;
}

// Loads in the order skin, makeup, packs, first-person skin, and stops with 0 at the first
// failure. What was loaded up to then is kept. For "models/orc.skin$Red,run.ap" these are
// "/models/orc.skin", makeup "Red" and pack "./run.ap".
int cModelManager::Precache(const char* name)
{
    if (!name || !*name || !HasModelFolder(name)) return 0;
    // A name starting with '~' succeeds without loading anything, but only if it also contains a
    // separator, as that test comes first.
    if (name[0] == '~') return 1;
    char skinPath[MODEL_PATH_SIZE];
    char makeup[MODEL_PATH_SIZE];
    if (!SplitModelName(name, skinPath, sizeof(skinPath), makeup, sizeof(makeup))) return 0;
    cModelSkin* skin = PrecacheSkin(skinPath);
    if (!skin || !skin->PrecacheMakeup(makeup)) return 0;
    if (!PrecacheAnimPaks(skin, name)) return 0;
    return PrecacheFirstPerson(skin, makeup);
}

void cModelManager::BeginPrecache()
{
    if (!AllowPrecache()) return;
    for (int i = 0; i <= m_defs.GetLast(); ++i)
        m_defs[i]->BeginPrecache();
}

void cModelManager::EndPrecache()
{
    if (!AllowPrecache()) return;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "EndPrecache.\n");
    // The index moves on only when the definition stays. After a removal the next definition has
    // taken its place and would otherwise be passed over.
    for (int i = 0; i <= m_defs.GetLast();)
        if (m_defs[i]->EndPrecache())
            RemoveModelDef(m_defs[i]);
        else
            ++i;
}
