// cModelLOD: one level of detail of a skin: its meshes and the distance at which the next level
// takes over (-1.0: the automatic rule). A registered model class ("ModelLOD"); it holds one
// reference on each mesh and reads and writes its record in the skin file's LOD chunk.
#pragma once

#include "quorblet/box.h"
#include "quorblet/model_replicator.h"

#include <cstdint>

class cMesh;
class cModelFileLoad;
class cModelFileSave;
class cModelSkin;

constexpr float MODEL_LOD_AUTOMATIC = -1.0f;

// The range of levels of detail drawn, as fractions of a skin's count (1.0 and 0.0 at start); the
// level's water reflection raises the minimum to 1.0 while it draws.
extern float g_fMaxLod;
extern float g_fMinLod;

class cModelLOD
{
    QB_MODEL_ROOT_CLASS(cModelLOD)

public:
    // count empty mesh slots.
    static cModelLOD* Create(uint16_t count);

    cModelLOD() = default;
    // Drops one reference on every mesh.
    virtual ~cModelLOD();
    cModelLOD(const cModelLOD&) = delete;
    cModelLOD& operator=(const cModelLOD&) = delete;

    // After the class name: the switch distance, the mesh count and each mesh's record. 0 (logged,
    // the LOD left without meshes) when a count runs past the chunk, a mesh class cannot be
    // created or a mesh record is refused.
    virtual int Load(cModelFileLoad* file);
    virtual void Save(cModelFileSave* file);

    // Neither touches the mesh's reference count.
    void AddMesh(cMesh* mesh);
    void RemoveMesh(cMesh* mesh);
    uint16_t GetMeshCount() const { return m_wMeshCount; }
    cMesh* GetMesh(int index) const { return m_ppMeshes[index]; }
    void SetMesh(int index, cMesh* mesh);
    cModelSkin* GetSkin() const { return m_pSkin; }
    void SetSkin(cModelSkin* skin) { m_pSkin = skin; }
    float GetDistance() const { return m_fDistance; }
    void SetDistance(float distance) { m_fDistance = distance; }
    // Every mesh's geometry scaled by the vector.
    void SetScale(const tVect3& scale);
    // A LOD of the same class for the skin (a clone skin) with clones of the meshes.
    cModelLOD* Clone(cModelSkin* skin);

private:
    void ReleaseMeshes();

    cModelSkin* m_pSkin = nullptr;
    float m_fDistance = MODEL_LOD_AUTOMATIC;
    cMesh** m_ppMeshes = nullptr;
    uint16_t m_wMeshCount = 0;
};

// The LOD to draw for a skin whose world box is given: by the camera's distance to the box's
// centre, within the range g_fMinLod .. g_fMaxLod; null for a skin without LODs.
cModelLOD* DefaultGetCurrentModelLOD(cModelSkin* skin, const tAABB& box);
