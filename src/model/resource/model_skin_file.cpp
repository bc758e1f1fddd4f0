// The skin file: header, flags, the definition's file, the first-person skin, the makeups, then
// chunks up to the end chunk.
#include "quorblet/model_skin.h"

#include "model_file_open.h"
#include "model_skeleton_chunk.h"
#include "resource_text.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/file_manager.h"
#include "quorblet/mesh.h"
#include "quorblet/mesh_ext.h"
#include "quorblet/model_def.h"
#include "quorblet/model_def_source.h"
#include "quorblet/model_file.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_log.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_path.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* SKIN_TYPE_NAME = "skin";

// What the strip compiler of an extended mesh gets: the strokes of the default makeup of the
// mesh's skin. Valid until the next call.
int SkinFileExtMakeupEntries(const cMesh& mesh, const void* const** entries)
{
    static std::vector<const void*> strokes;
    strokes.clear();
    const cModelLOD* lod = mesh.GetParent();
    const cModelMakeup* makeup = lod && lod->GetSkin() ? lod->GetSkin()->GetMakeup("", 0) : nullptr;
    for (int i = 0; makeup && i < makeup->GetShaderCount(); ++i)
        strokes.push_back(&makeup->GetStroke(i));
    *entries = strokes.data();
    return static_cast<int>(strokes.size());
}

// Closes the stream on every way out of a load when asked.
struct tSkinStreamCloser
{
    cModelFileLoad* file;
    int close;
    ~tSkinStreamCloser()
    {
        if (close) file->Destroy();
    }
};
} // namespace

int cModelSkin::Load(cModelFileLoad* file, int close)
{
    const tSkinStreamCloser closer{file, close};
    if (file->CheckHeader(MODEL_SKIN_SIGNATURE, MODEL_SKIN_VERSION, GetName(), SKIN_TYPE_NAME, m_nCRC) !=
        MODEL_HEADER_OK)
        return MODEL_SKIN_BAD_HEADER;
    char defFile[MODEL_STRING_MAX + 2] = {};
    // The definition the skin was made for serves unless the file carries its own.
    cModelDef* const previousDef = m_pDef;
    m_pDef = nullptr;
    int result = LoadHeaderRecords(file, defFile);
    if (result == MODEL_SKIN_OK) result = LoadChunks(file, defFile);
    if (result == MODEL_SKIN_OK && !m_pDef) m_pDef = previousDef;
    if (result == MODEL_SKIN_OK) result = FindDef(defFile);
    // Without its file the definition has no bones to check the meshes against.
    if (result == MODEL_SKIN_OK && m_pDef->IsAwaitingFile()) result = MODEL_SKIN_DEF_AWAITED;
    if (result == MODEL_SKIN_OK && !MeshBonesExist()) result = MODEL_SKIN_DAMAGED;
    if (result != MODEL_SKIN_OK)
    {
        if (result == MODEL_SKIN_TRUNCATED)
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Unexpected end of file in skin %s\n", GetName());
        if (result != MODEL_SKIN_BAD_HEADER && result != MODEL_SKIN_DEF_AWAITED)
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s is damaged and was not loaded\n", GetName());
        char name[MODEL_PATH_SIZE] = {};
        std::strncpy(name, GetName(), MODEL_PATH_SIZE - 1);
        ClearFileData();
        SetName(name);
        m_nFlags = 0;
        m_pDef = previousDef;
        return result;
    }
    m_pDef->AddSkin(this);
    if (m_pSkeleton)
    {
        if (m_pDef->GetBoneSkel()) m_pSkeleton->ComputeRelativePelvisHeight(m_pDef->GetBoneSkel());
        m_pSkeleton->PostLoad();
        m_pDef->AddSkeleton(m_pSkeleton);
    }
    BindMeshes();
    BindCollModels();
    return MODEL_SKIN_OK;
}

bool cModelSkin::MeshBonesExist() const
{
    const cBoneSkeleton* skeletons[] = {m_pDef->GetBoneSkel(), m_pSkeleton};
    for (const cModelLOD* lod : m_lods)
        for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
        {
            const cMesh* mesh = lod->GetMesh(i);
            for (uint16_t bone = 0; bone < mesh->GetBoneCount(); ++bone)
            {
                const char* name = mesh->GetBoneName(bone);
                if (!name) continue;
                bool found = false;
                for (const cBoneSkeleton* skeleton : skeletons)
                    found = found || (skeleton && skeleton->GetBoneIndex(name) >= 0);
                if (found) continue;
                cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: mesh bone %s is not in the skeleton\n",
                                        GetName(), name);
                return false;
            }
        }
    return true;
}

int cModelSkin::LoadHeaderRecords(cModelFileLoad* file, char* defFile)
{
    char firstPerson[MODEL_STRING_MAX + 2];
    uint16_t count = 0;
    if (file->Read(&m_nFlags, 1) != 1 || !file->ReadStaticString(defFile) ||
        !file->ReadStaticString(firstPerson) || file->Read(&count, 1) != 1)
        return MODEL_SKIN_TRUNCATED;
    SetSkin1stPerson(firstPerson);
    if (count > MODEL_SKIN_MAX_MAKEUPS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: %u makeups, at most %d\n", GetName(), count,
                                MODEL_SKIN_MAX_MAKEUPS);
        return MODEL_SKIN_DAMAGED;
    }
    for (uint16_t i = 0; i < count; ++i)
    {
        cModelMakeup* makeup = cModelMakeup::Create();
        AddMakeup(makeup);
        if (!makeup->Load(file)) return file->Eof() ? MODEL_SKIN_TRUNCATED : MODEL_SKIN_DAMAGED;
    }
    return MODEL_SKIN_OK;
}

int cModelSkin::LoadChunks(cModelFileLoad* file, const char* defFile)
{
    for (;;)
    {
        const uint16_t id = file->BeginChunk();
        // A top-level chunk that does not fit is the file cut short.
        if (id == MCT_INVALID) return MODEL_SKIN_TRUNCATED;
        if (id == MCT_END)
        {
            file->EndChunk();
            return MODEL_SKIN_OK;
        }
        const int result = LoadChunk(file, id, defFile);
        // A body read short inside the file is damage, not the file's end.
        if (result == MODEL_SKIN_TRUNCATED && !file->Eof()) return MODEL_SKIN_DAMAGED;
        file->EndChunk();
        if (result != MODEL_SKIN_OK) return result;
    }
}

int cModelSkin::LoadChunk(cModelFileLoad* file, uint16_t id, const char* defFile)
{
    switch (id)
    {
    case MCT_SKELETON:
        return LoadSkeleton(file);
    case MCT_LODS:
        return LoadLODs(file);
    case MCT_PHYS_COLL:
        return LoadPhysColl(file);
    case MCT_MESH_COLL:
        return LoadMeshColl(file);
    case MCT_BILLBOARD:
        return LoadBillboard(file);
    case MCT_EMBEDDED_DEF:
        return LoadEmbeddedDef(file, defFile);
    default:
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid chunk in skin file %s: %x\n", GetName(), id);
        return MODEL_SKIN_OK;
    }
}

int cModelSkin::LoadSkeleton(cModelFileLoad* file)
{
    if (m_pSkeleton)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: a second skeleton chunk\n", GetName());
        return MODEL_SKIN_DAMAGED;
    }
    bool truncated = false;
    m_pSkeleton = ReadSkeletonChunk(file, truncated);
    if (m_pSkeleton) return MODEL_SKIN_OK;
    return truncated ? MODEL_SKIN_TRUNCATED : MODEL_SKIN_DAMAGED;
}

int cModelSkin::LoadLODs(cModelFileLoad* file)
{
    uint16_t count = 0;
    if (file->Read(&count, 1) != 1) return MODEL_SKIN_TRUNCATED;
    if (!m_lods.empty() || count > MODEL_SKIN_MAX_LODS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: %u more LODs, at most %d\n", GetName(), count,
                                MODEL_SKIN_MAX_LODS);
        return MODEL_SKIN_DAMAGED;
    }
    cModelDefSource* source = GetModelDefSource();
    if (count > 1 && source && source->TestLoadOptions(MODEL_LOAD_FIRST_LOD_ONLY)) count = 1;
    for (uint16_t i = 0; i < count; ++i)
    {
        char className[MODEL_STRING_MAX + 2];
        if (!file->ReadStaticString(className)) return MODEL_SKIN_TRUNCATED;
        cModelLOD* lod = CreateModelFromReplicator<cModelLOD>(cModelReplicator::Find(className));
        if (!lod)
        {
            cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n", className);
            return MODEL_SKIN_DAMAGED;
        }
        AddLOD(lod);
        if (!lod->Load(file)) return file->Eof() ? MODEL_SKIN_TRUNCATED : MODEL_SKIN_DAMAGED;
    }
    return MODEL_SKIN_OK;
}

int cModelSkin::LoadBillboard(cModelFileLoad* file)
{
    tBillboardInfo info{};
    if (file->Read(info.bytes, 2) != 2 || file->Read(info.values, 4) != 4 || file->Read(info.words, 2) != 2)
        return MODEL_SKIN_TRUNCATED;
    SetBillboardInfo(info);
    return MODEL_SKIN_OK;
}

int cModelSkin::LoadEmbeddedDef(cModelFileLoad* file, const char* defFile)
{
    char path[MODEL_PATH_SIZE];
    cModelDefSource* source = GetModelDefSource();
    if (m_pDef)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: a second embedded definition\n", GetName());
        return MODEL_SKIN_DAMAGED;
    }
    cModelDef* def = source && GetAbsoluteModelPath(path, sizeof(path), GetName(), defFile)
                         ? source->PrecacheModel(path, file)
                         : nullptr;
    if (!def)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: its embedded definition %s could not be loaded\n",
                                GetName(), defFile);
        return MODEL_SKIN_DAMAGED;
    }
    m_pDef = def;
    return MODEL_SKIN_OK;
}

int cModelSkin::FindDef(const char* defFile)
{
    if (m_pDef) return MODEL_SKIN_OK;
    char path[MODEL_PATH_SIZE];
    cModelDefSource* source = GetModelDefSource();
    if (source && GetAbsoluteModelPath(path, sizeof(path), GetName(), defFile))
        m_pDef = source->PrecacheModel(path);
    if (m_pDef) return MODEL_SKIN_OK;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: its definition %s was not found\n", GetName(),
                            defFile);
    return MODEL_SKIN_BAD_HEADER;
}

int cModelSkin::Precache(const char* path)
{
    if (!path || (!std::strchr(path, '/') && !std::strchr(path, '\\'))) return 0;
    char resolved[MODEL_PATH_SIZE];
    if (!ProcessModelPath(path, resolved, sizeof(resolved)) || !fileManager ||
        !fileManager->FileExists(resolved))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Skin %s not found!\n", path);
        return 0;
    }
    cModelFileLoad* file = OpenModelFile(path, resolved);
    if (!file) return 0;
    char previous[MODEL_PATH_SIZE] = {};
    std::strncpy(previous, GetName(), MODEL_PATH_SIZE - 1);
    SetName(resolved);
    const int result = Load(file, 1);
    SetName(previous);
    if (result == MODEL_SKIN_TRUNCATED)
        QB_FATAL(MESHMAN_CHANNEL, "Unexpected end of file in skin %s\n", path);
    return result == MODEL_SKIN_OK;
}

void cModelSkin::CheckDefaultMakeup(const char* path) const
{
    const cModelMakeup* makeup = const_cast<cModelSkin*>(this)->GetMakeup("Default", 0);
    if (!makeup) return;
    std::vector<int> uses(makeup->GetShaderCount(), 0);
    for (const cModelLOD* lod : m_lods)
        for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
        {
            const uint16_t slot = lod->GetMesh(i)->GetShaderIndex();
            QB_ASSERT(slot < makeup->GetShaderCount());
            if (slot < makeup->GetShaderCount()) ++uses[slot];
        }
    bool unused = false;
    for (uint16_t i = 0; i < makeup->GetShaderCount(); ++i)
        if (!uses[i])
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "ERROR: Shader %s in default makeup but never used!\n",
                                    makeup->GetShaderName(i));
            unused = true;
        }
    if (unused) QB_FATAL(MESHMAN_CHANNEL, "Error in default makeup definition of skin %s!\n", path);
}

int cModelSkin::Save(const char* path, const char* defFile, const char* headerName, uint32_t crc,
                     uint32_t embedCrc)
{
    if (m_lods.empty())
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "TIP: Skin with no meshes! You should make this a skinless model!!!!\n");
    CheckDefaultMakeup(path);
    SetMeshExtMakeupSource(SkinFileExtMakeupEntries);
    m_nCRC = crc;
    cModelFileSave* file = cModelFileSaveStd::Create(path);
    if (!file) return 0;
    file->WriteHeader(MODEL_SKIN_SIGNATURE, MODEL_SKIN_VERSION, headerName, crc);
    file->Write(m_nFlags);
    file->WriteString(defFile);
    file->WriteString(m_sz1stPerson);
    file->Write(static_cast<uint16_t>(m_makeups.size()));
    for (const cModelMakeup* makeup : m_makeups)
        makeup->Save(file);
    SaveChunks(file);
    // A definition written without a chunk it refused leaves the skin incomplete too.
    int complete = 1;
    if (m_pDef && embedCrc)
    {
        file->BeginChunk(MCT_EMBEDDED_DEF);
        complete = m_pDef->Save(file, headerName, embedCrc);
        file->EndChunk();
    }
    file->BeginChunk(MCT_END);
    const int written = complete && !file->HasFailed();
    file->Destroy();
    return written;
}

void cModelSkin::SaveChunks(cModelFileSave* file) const
{
    if (m_pSkeleton)
    {
        file->BeginChunk(MCT_SKELETON);
        m_pSkeleton->Save(file);
        file->EndChunk();
    }
    file->BeginChunk(MCT_LODS);
    file->Write(static_cast<uint16_t>(m_lods.size()));
    for (cModelLOD* lod : m_lods)
        lod->Save(file);
    file->EndChunk();
    SaveCollChunks(file);
    if (m_pBillboard)
    {
        file->BeginChunk(MCT_BILLBOARD);
        file->Write(m_pBillboard->bytes[0]);
        file->Write(m_pBillboard->bytes[1]);
        for (float value : m_pBillboard->values)
            file->Write(value);
        for (uint32_t word : m_pBillboard->words)
            file->Write(word);
        file->EndChunk();
    }
}
