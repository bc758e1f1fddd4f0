// cModelStatic: the light instance of a model that never animates (the models placed in a level).
// It has no skeleton of its own: every query and draw poses the shared skeleton of its skin's
// definition by giving the root bone the model's transform, then works with the definition's
// bones. Draw only queues it in the model manager, whose FlushMeshes draws the queue later.
//
// The skin's physics collision model answers the physics queries; both collision models give
// their boxes. Rays and segments ask the mesh collision model, or without one the meshes of the
// first level of detail.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBoneStatic;
class cMesh;
class cModelColl;
class cModelDef;
class cModelLOD;
class cModelMakeup;
class cModelSkin;
struct tRayHitInfo;
namespace PHYSICS
{
class cCollDataSet;
}

constexpr uint16_t MODEL_STATIC_TRUE_STRIP_CLIPPING = 0x0001;
constexpr uint16_t MODEL_STATIC_NO_DECAL_BUFFER = 0xFFFF;
// SetSkin flag: keep the skin's mesh renderers.
constexpr unsigned MODEL_STATIC_KEEP_RENDERERS = 0x2;

class cModelStatic
{
public:
    using tDrawCallback = void (*)(cModelStatic* model, int shader);

    cModelStatic() { Init(); }
    virtual ~cModelStatic() = default;
    cModelStatic(const cModelStatic&) = delete;
    cModelStatic& operator=(const cModelStatic&) = delete;

    // Identity transform, no skin, makeup or decal buffer, white, index 0.
    void Init();
    // Binds the skin and makeup the model name gives within the definition: 1, or 0 (the model
    // unchanged) when either is missing.
    int SetSkin(cModelDef* def, const char* name, unsigned flags);
    // The same within the definition of the skin held.
    int SetSkin(const char* name, unsigned flags);

    void SetTM(const m4x4& matrix) { m_mTM = matrix; }
    const m4x4& GetTM() const { return m_mTM; }
    void SetPos(const tVect3& position);
    tVect3 GetPos() const { return tVect3(m_mTM[3][0], m_mTM[3][1], m_mTM[3][2]); }
    // Replaces the rotation rows; the position stays.
    void SetRot(const m3x3& rotation);
    // Angles in degrees (x pitch, y yaw, z roll).
    void SetRot(const tVect3& angles);
    // Each rotation row whose scale component is not exactly 1 is multiplied by it.
    void SetScale(const tVect3& scale, int);

    void SetColor(uint32_t color) { m_nColor = color; }
    uint32_t GetColor() const { return m_nColor; }
    // The colour's top byte becomes trunc(alpha x 255).
    void SetAlpha(float alpha);
    void SetIndex(uint16_t index) { m_wIndex = index; }
    uint16_t GetIndex() const { return m_wIndex; }
    // The skin's name; "" without one.
    const char* GetName() const;
    cModelSkin* GetSkin() const { return m_pSkin; }
    cModelMakeup* GetMakeup() const { return m_pMakeup; }
    unsigned GetBlend() const;
    int GetTrueStripClipping() const { return (m_wFlags & MODEL_STATIC_TRUE_STRIP_CLIPPING) != 0; }
    uint16_t GetDecalBuffer() const { return m_wDecalBuffer; }
    // Stored in the skin: it applies to every static model of the skin.
    void SetDrawCallback(tDrawCallback callback);

    // The shader of the makeup's stroke for the mesh, else the mesh's default shader; -1 for none.
    int GetMeshShader(const cMesh* mesh) const;
    // Gives the definition's root bone this model's transform.
    void Pose() const;
    // The definition skeleton's bone array; null without a skeleton.
    cBoneStatic* const* GetBones() const;

    // Queues the model in the model manager and its decals in the decal manager.
    void Draw(int trueStripClipping);
    void DrawDecals();
    void DrawShadowed(int light, m4x4& matrix, float value);
    cModelLOD* GetCurrentLOD() const;

    void GetAABB(tAABB& box) const;
    void GetOOBB(tVect3 (&corners)[8]) const;
    // World boxes of the skin's collision models; the empty box without one.
    void GetPhysCollAABB(tAABB& box) const;
    void GetMeshCollAABB(tAABB& box) const;
    void GetPhysCollExactAABB(tAABB& box) const;
    void GetMeshCollExactAABB(tAABB& box) const;

    // 1 on a hit: the record's point, normal, surface (the mesh index) and material are set.
    int RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, int flags) const;
    // 1 when no opaque mesh blocks the segment.
    int Point2Point(const tVect3& start, const tVect3& end, int flags) const;
    // Against the skin's physics collision model: 1 on a hit (point, normal and surface set), 0 for
    // none or without that model or a skeleton, -1 when the segment starts inside.
    int RayHitPhysColl(const tVect3& start, const tVect3& end, tRayHitInfo& hit) const;
    // A hit-cache handle for the box, or -1 (also without the model or a skeleton).
    int SetHitCachePhysColl(const tAABB& box) const;
    // As RayHitPhysColl against what SetHitCachePhysColl prepared, at the pose it was made for.
    int HitCachePhysColl(int cache, const tVect3& start, const tVect3& end, tRayHitInfo& hit) const;
    void GetPhysCollDataInBound(const tAABB& box, PHYSICS::cCollDataSet& data) const;
    // 1 when the point lies inside one of the physics collision model's meshes.
    int PointInSolidPhysColl(const tVect3& point) const;
    // The physics collision model at this model's pose, outlined in line and, with a shader,
    // filled in fill (debug views); nothing without that model or a skeleton.
    void DrawPhysColl(uint32_t line, int shader, uint32_t fill) const;

    // A decal of the style on the mesh of the first level of detail: 1, or 0 on a bad mesh or
    // style, a blended mesh or no free decal buffer.
    int AddDecal(const tVect3& position, const tVect3& normal, int mesh, int style);
    void ClearDecals() { m_wDecalBuffer = MODEL_STATIC_NO_DECAL_BUFFER; }

private:
    static tAABB EmptyBox();
    void InitMeshBounds() const;
    // False when the decal manager lent the buffer to another owner meanwhile.
    bool OwnsDecalBuffer() const;
    // The skin's physics or mesh collision model with the skeleton posed; null without that model
    // or a skeleton.
    cModelColl* PosedColl(bool physics) const;
    void CollBound(bool physics, bool exact, tAABB& box) const;

    m4x4 m_mTM;
    cModelMakeup* m_pMakeup;
    cModelSkin* m_pSkin;
    uint16_t m_wFlags;
    uint16_t m_wDecalBuffer;
    uint32_t m_nColor;
    uint16_t m_wIndex;
};
