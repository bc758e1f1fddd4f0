// cModel: the base of every model instance, the root node of its own bone tree. It adds the
// owning game entity, the link by which it hangs in another model's attachment list, a cached
// world box (out of date while BONE_TM_CHANGED is set) and the operations the game, the world,
// physics and the entities call on any model; the base answers each with a neutral default.
#pragma once

#include "quorblet/bone_static.h"
#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <cstdint>

class cModelDef;
class cModelPart;
class cObjEntity;
struct tBodyCommand;
struct tColor;
struct tRayHitInfo;
namespace PHYSICS
{
class cCollDataSet;
}
// As phys_level.h names it.
using cCollDatas = PHYSICS::cCollDataSet;

// What GetModelType answers.
enum
{
    MODEL_TYPE_BASE = 0,
    MODEL_TYPE_MESH = 1,
    MODEL_TYPE_BSP = 2,
};

class cModel : public cBoneStatic
{
public:
    cModel();

    // Position, angles and scale, then each part's record. GameLoad checks the record and
    // changes nothing when it is damaged or cut short.
    int GameSave(cByteStream& stream) override;
    int GameLoad(cByteStream& stream) override;
    void Draw() override {}
    void Update(float) override {}
    void OnShow() override {}
    void OnHide() override;
    void Dump(int level) override;

    cObjEntity* GetOwner() const { return m_pOwner; }
    // Stores the owner without telling the parts (a model read back from a game save).
    void SetSavedOwner(cObjEntity* owner) { m_pOwner = owner; }
    cModel* GetNextAttached() const { return m_pNextAttached; }
    cModel* GetPrevAttached() const { return m_pPrevAttached; }

    // Tells every part of a new owner.
    virtual void SetOwner(cObjEntity* owner);
    virtual int GetModelType() { return MODEL_TYPE_BASE; }
    // The definition the model was made from; null for models without one.
    virtual cModelDef* GetModelDef() const { return nullptr; }
    // 1 while a ragdoll owns the bones.
    virtual int IsPhysActivated() const { return 0; }
    virtual int GetBlend() { return 0; }
    virtual cModel* Get1stPersonModel() { return nullptr; }
    // Takes over the source's animations, elapsed times and part rotations, part by part.
    virtual void SyncWithModel(cModel* source);
    // Every part from the last to the first; the OR of their answers.
    virtual int SetCommand(tBodyCommand& command);
    virtual void SetColor(const tColor&) {}
    virtual int SetSkin(const char*, unsigned) { return 0; }
    // The world box, from the cache while it is current.
    virtual void GetAABB(tAABB& box);
    virtual void GetPhysCollAABB(tAABB&) const {}
    virtual void GetMeshCollAABB(tAABB&) const {}
    virtual void GetPhysCollExactAABB(tAABB&) const {}
    virtual void GetMeshCollExactAABB(tAABB&) const {}
    virtual cBoneStatic* GetTag(int) { return this; }
    virtual cBoneStatic* GetTag(const char*) { return this; }
    virtual int GetTagIndex(const char*) { return 0; }
    virtual int GetTagCount() { return 0; }
    virtual cModelPart* GetPart(int) { return nullptr; }
    // The first part with exactly the name.
    virtual cModelPart* GetPart(const char* name);
    virtual uint16_t GetPartCount() { return 0; }
    virtual int AttachModel(cModel*, const char*) { return 0; }
    virtual void DettachModel(cModel*) {}
    virtual cBoneStatic* RayHitBone(const tVect3&, const tVect3&, tVect3&, tVect3*) { return nullptr; }
    virtual int RayHit(const tVect3&, const tVect3&, tRayHitInfo&, tRayHitInfo&, int) { return 0; }
    virtual int RayHit(const tVect3&, const tVect3&, tRayHitInfo&, int) { return 0; }
    virtual int Point2Point(const tVect3&, const tVect3&, int) { return 0; }
    virtual int RayHitPhysColl(const tVect3&, const tVect3&, tRayHitInfo&) { return 0; }
    virtual int SetHitCachePhysColl(const tAABB&) { return -1; }
    virtual int HitCachePhysColl(int, const tVect3&, const tVect3&, tRayHitInfo&) { return 0; }
    virtual void GetPhysCollDataInBound(const tAABB&, cCollDatas&) {}
    virtual void ClearDecals() {}
    virtual int AddDecal(const tVect3&, const tVect3&, int, int) { return 0; }
    virtual void Draw(int) {}
    virtual void DrawShadowed(int, m4x4&, float) {}
    virtual void DrawDebug() {}

protected:
    cObjEntity* m_pOwner = nullptr;
    cModel* m_pNextAttached = nullptr;
    cModel* m_pPrevAttached = nullptr;

private:
    void SyncPart(cModelPart& source, cModelPart& target);
};
