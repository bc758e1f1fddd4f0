// cModelColl: lifetime, the shared hit-cache stream, the record, building from "mesh" items and
// binding to a skeleton.
#include "quorblet/model_coll.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/data_stream.h"
#include "quorblet/model_file.h"
#include "quorblet/model_path.h"

#include <cstring>

// Holds a model's list of collision meshes, each created by class name through the registry. The
// list comes from a record with Load or from "mesh" items with Create, and a failure in either
// drops the whole list. Bind must follow, because it checks the bone numbers that the queries use
// as array indices. One hit-cache stream and one set of ray-sorting arrays serve all models; the
// stream lasts from the first constructor to the last destructor.
QB_REGISTER_MODEL_CLASS(cModelColl, "ModelColl", nullptr, 32, 8);

cDataStream* cModelColl::m_pHitCacheStm = nullptr;
// Counts the models alive; the stream exists while this is above zero.
int cModelColl::m_nHitCacheStmRef = 0;
// Scratch space for ray queries, indexed by mesh. The next ray on whichever model overwrites it,
// so two such queries must not overlap.
cModelColl::tMeshRay cModelColl::m_arrMeshRay[MAX_MESHES];
// Where the ray enters each mesh's box, as a fraction of the ray.
float cModelColl::m_arrMeshDist[MAX_MESHES];
// Mesh indices in testing order, held as bytes, so MAX_MESHES must fit that type.
uint8_t cModelColl::m_arrMeshOrder[MAX_MESHES];

namespace
{
// A mesh of the named class, logged when the registry cannot make one.
cMeshColl* CreateMeshOfClass(const char* className)
{
    cMeshColl* mesh = CreateModelFromReplicator<cMeshColl>(cModelReplicator::Find(className));
    if (!mesh)
        cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n", className);
    return mesh;
}

int RefuseModelColl(const char* what, unsigned value)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Collision model refused: %s (%u)\n", what, value);
    return 0;
}
} // namespace

cModelColl::cModelColl()
{
    AddHitCacheStreamRef();
}

cModelColl::~cModelColl()
{
    ReleaseMeshes();
    if (m_szName) cDebugSystem::SafeFree(m_szName);
    DecHitCacheStreamRef();
}

void cModelColl::AddHitCacheStreamRef()
{
    if (m_nHitCacheStmRef++ == 0) m_pHitCacheStm = new cDataStream(HIT_CACHE_SIZE, HIT_CACHE_GROW);
}

void cModelColl::DecHitCacheStreamRef()
{
    if (--m_nHitCacheStmRef > 0) return;
    delete m_pHitCacheStm;
    m_pHitCacheStm = nullptr;
    // Set back to zero so that a surplus call cannot leave the count negative and keep the next
    // model from creating the stream.
    m_nHitCacheStmRef = 0;
}

void cModelColl::EmptyHitCacheStream()
{
    // Handles are positions in the shared stream, so emptying it ends the handles of the other
    // models too.
    if (m_pHitCacheStm) m_pHitCacheStm->Empty();
}

void cModelColl::Release()
{
    if (DecRef() <= 0) Destroy();
}

void cModelColl::ReleaseMeshes()
{
    for (cMeshColl* mesh : m_meshes)
        mesh->Release();
    m_meshes.clear();
    // The bone check was made for the meshes just released, so a new list has to be bound again.
    m_nBoundBones = 0;
}

void cModelColl::SetName(const char* name)
{
    // The old name is freed before the new one is read, so name must not point into it.
    if (m_szName) cDebugSystem::SafeFree(m_szName);
    m_szName = nullptr;
    if (!name) return;
    // Zero-filled and longer than the copy, because strncpy adds no terminator when it fills its
    // limit.
    char buffer[MAX_NAME_LENGTH + 3] = {};
    std::strncpy(buffer, name, MAX_NAME_LENGTH);
    NormalizeModelPath(buffer, sizeof(buffer));
    m_szName = cDebugSystem::sstrdup_dbg(buffer);
}

int cModelColl::Load(cModelFileLoad* file)
{
    ReleaseMeshes();
    uint32_t count = 0;
    if (file->Read(&count, 1) != 1) return RefuseModelColl("mesh count cut short", 0);
    // Refused before a mesh is made, since the ray arrays have room for MAX_MESHES entries only.
    if (count > uint32_t(MAX_MESHES)) return RefuseModelColl("more meshes than 64", count);
    for (uint32_t i = 0; i < count; ++i)
    {
        char className[MODEL_STRING_MAX + 2];
        if (!file->ReadStaticString(className))
            return ReleaseMeshes(), RefuseModelColl("mesh class name cut short", i);
        cMeshColl* mesh = CreateMeshOfClass(className);
        if (!mesh) return ReleaseMeshes(), 0;
        // Added before its record is read, so that a mesh which fails to load is released with the
        // others.
        m_meshes.push_back(mesh);
        if (!mesh->Load(file)) return ReleaseMeshes(), RefuseModelColl("mesh record", i);
    }
    return 1;
}

void cModelColl::Save(cModelFileSave* file) const
{
    // The type goes first, ahead of the count with which Load begins.
    GetReplicator()->WriteType(file);
    file->Write(uint32_t(m_meshes.size()));
    for (const cMeshColl* mesh : m_meshes)
        mesh->Save(file);
}

int cModelColl::Create(const cDataItemNode& node, const cBoneSkeleton& skeleton, const char* meshClass)
{
    ReleaseMeshes();
    for (int i = 0; i < node.GetItemCount(); ++i)
    {
        const cDataItem* item = node.Get(i);
        // Items that are not nodes named "mesh" are passed over without an error.
        if (!item || item->GetType() != cDataItem::NODE || std::strcmp(item->GetName(), "mesh") != 0)
            continue;
        cMeshColl* mesh = int(m_meshes.size()) < MAX_MESHES ? CreateMeshOfClass(meshClass) : nullptr;
        if (!mesh)
        {
            // Logs the full list only; CreateMeshOfClass has already logged a class it could not
            // make.
            if (int(m_meshes.size()) >= MAX_MESHES) RefuseModelColl("more meshes than 64", unsigned(i));
            return ReleaseMeshes(), 0;
        }
        m_meshes.push_back(mesh);
        if (!mesh->Create(*static_cast<const cDataItemNode*>(item), skeleton)) return ReleaseMeshes(), 0;
    }
    // A node without mesh items counts as a failure.
    return m_meshes.empty() ? 0 : 1;
}

int cModelColl::Bind(const cBoneSkeleton& skeleton)
{
    // Cleared before the checks, so a failed call does not leave an earlier binding in force.
    m_nBoundBones = 0;
    const int bones = int(skeleton.GetBoneCount());
    // With 20 bones, the indices 0 to 19 pass and 20 is refused.
    for (const cMeshColl* mesh : m_meshes)
        if (mesh->GetBoneIndex() < 0 || mesh->GetBoneIndex() >= bones)
            return RefuseModelColl("mesh bone beyond the skeleton's bones", unsigned(mesh->GetBoneIndex()));
    m_nBoundBones = bones;
    return 1;
}
