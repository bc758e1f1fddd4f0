// cModelLOD: the meshes of one level of detail and their record in the skin file.
#include "quorblet/model_lod.h"

#include "quorblet/mesh.h"
#include "quorblet/mesh_ext.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/model_memory.h"

#include <algorithm>

// Keeps the mesh pointers of one level of detail in a counted array and reads, writes, scales and
// clones them as a group. AddMesh grows the array by one and makes this level the mesh's parent;
// Load and Clone both build their arrays through it. The array holds a reference to its meshes,
// which ReleaseMeshes gives up on destruction, before a reload and when a load fails.
QB_REGISTER_MODEL_CLASS(cModelLOD, "ModelLOD", nullptr, 32, 8);

cModelLOD* cModelLOD::Create(uint16_t count)
{
    auto* lod = static_cast<cModelLOD*>(CreateModel());
    if (!lod || !count) return lod;
    lod->m_ppMeshes = static_cast<cMesh**>(ModelAlloc(count * static_cast<int>(sizeof(cMesh*))));
    // The slots start as null so that ReleaseMeshes can skip those SetMesh has not filled.
    std::fill_n(lod->m_ppMeshes, count, nullptr);
    lod->m_wMeshCount = count;
    return lod;
}

cModelLOD::~cModelLOD()
{
    ReleaseMeshes();
}

void cModelLOD::ReleaseMeshes()
{
    for (uint16_t i = 0; i < m_wMeshCount; ++i)
        if (m_ppMeshes[i]) m_ppMeshes[i]->Release();
    void* meshes = m_ppMeshes;
    ModelFree(meshes);
    m_ppMeshes = nullptr;
    m_wMeshCount = 0;
}

void cModelLOD::AddMesh(cMesh* mesh)
{
    m_ppMeshes = static_cast<cMesh**>(ModelRealloc(m_ppMeshes, (m_wMeshCount + 1) * static_cast<int>(sizeof(cMesh*))));
    m_ppMeshes[m_wMeshCount++] = mesh;
    mesh->SetParent(this);
}

// Closes the gap and keeps the order of the other meshes. The mesh is not released, so the array's
// reference passes to the caller.
void cModelLOD::RemoveMesh(cMesh* mesh)
{
    cMesh** end = m_ppMeshes + m_wMeshCount;
    cMesh** found = std::find(m_ppMeshes, end, mesh);
    if (found == end) return;
    std::copy(found + 1, end, found);
    if (--m_wMeshCount) return;
    void* meshes = m_ppMeshes;
    ModelFree(meshes);
    m_ppMeshes = nullptr;
}

void cModelLOD::SetMesh(int index, cMesh* mesh)
{
    m_ppMeshes[index] = mesh;
    if (mesh) mesh->SetParent(this);
}

int cModelLOD::Load(cModelFileLoad* file)
{
    // The old meshes go before anything is read, so a failed load leaves the level with no meshes,
    // not with its former ones.
    ReleaseMeshes();
    uint16_t count = 0;
    if (file->Read(&m_fDistance, 1) != 1 || file->Read(&count, 1) != 1) return 0;
    // A mesh record takes at least its class name's length byte.
    if (count > file->GetRemaining())
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "LOD: %u meshes do not fit the file\n", count);
        return 0;
    }
    for (uint16_t i = 0; i < count; ++i)
    {
        char className[MODEL_STRING_MAX + 2];
        if (!file->ReadStaticString(className)) return ReleaseMeshes(), 0;
        cMesh* mesh = CreateModelFromReplicator<cMesh>(cModelReplicator::Find(className));
        if (!mesh)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "LOD: mesh class '%s': Cannot create mesh! Wrong platform?\n",
                                    className);
            return ReleaseMeshes(), 0;
        }
        // Added before its own Load, so that a failure there releases it with the rest through
        // ReleaseMeshes.
        AddMesh(mesh);
        if (!mesh->Load(file)) return ReleaseMeshes(), 0;
    }
    return 1;
}

void cModelLOD::Save(cModelFileSave* file)
{
    // Load starts at the distance, so whoever reads the file must take this type first to create
    // the right class.
    GetReplicator()->WriteType(file);
    file->Write(m_fDistance);
    file->Write(m_wMeshCount);
    for (uint16_t i = 0; i < m_wMeshCount; ++i)
    {
        cMesh* mesh = m_ppMeshes[i];
        // These two steps alter the live meshes, which is why Save is not const.
        OptimizeExtMeshTexCoords(*mesh);
        mesh->GenerateBoundingBoxes();
        mesh->Save(file);
    }
}

void cModelLOD::SetScale(const tVect3& scale)
{
    m4x4 matrix = i4x4;
    // With a scale of (2, 1, 3) row 0 is doubled, row 1 kept and row 2 tripled; the fourth row and
    // column stay as in i4x4.
    for (int column = 0; column < 3; ++column)
    {
        matrix[0][column] *= scale.x;
        matrix[1][column] *= scale.y;
        matrix[2][column] *= scale.z;
    }
    for (uint16_t i = 0; i < m_wMeshCount; ++i)
        m_ppMeshes[i]->TransformGeometry(matrix);
}

cModelLOD* cModelLOD::Clone(cModelSkin* skin)
{
    // Going through the object's own replicator gives a clone of the same registered class.
    auto* clone = CreateModelFromReplicator<cModelLOD>(GetReplicator());
    if (!clone) return nullptr;
    clone->m_pSkin = skin;
    clone->m_fDistance = m_fDistance;
    for (uint16_t i = 0; i < m_wMeshCount; ++i)
        clone->AddMesh(m_ppMeshes[i]->Clone(clone));
    return clone;
}
