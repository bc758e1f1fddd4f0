// cBspModel: a brush model of the level as a model instance (model type 2). An entity can own
// it, move it with SetPos / SetRot / SetTM, draw it, cast rays at it and ask its bound like any
// model. Parts and faces stay in model space; moving only marks the model, and the next use
// (Update, GetTM, GetAABB, RayHit, Point2Point, PointInSolid, Draw) recomputes the faces' world
// planes and the bounds. Models are made with new and deleted; they are never copied.
#pragma once

#include "quorblet/bsp_model_decals.h"
#include "quorblet/bsp_model_records.h"
#include "quorblet/model.h"

#include <vector>

class cBspTree;
struct tBspBrush;

class cBspModel : public cModel
{
public:
    // Drawing from render buffers, when the device has hardware transform (1 at start).
    static int drawTnl;

    // An empty model: no parts, no meshes.
    cBspModel();
    // The level's brush model record; an index outside the records gives an empty model (logged).
    cBspModel(const cBspTree& level, int record);
    // One part and one mesh from a level brush, with a copy of its first side's shader for this
    // model. A side without a surface gives an empty model (logged).
    cBspModel(const cBspTree& level, const tBspBrush& brush);
    ~cBspModel() override;

    using cModel::Draw;
    using cModel::RayHit;
    using cModel::SetRot;
    using cModel::Update;

    void UpdateTM(int absolute) override;
    // A position equal to the current one in all three components changes nothing.
    void SetPos(const tVect3& position) override;
    tVect3 GetPos() override { return m_vPosRel; }
    // A rotation within 1e-7 of the current one in all nine entries changes nothing.
    void SetRot(const m3x3& rotation) override;
    m3x3 GetRot() override { return m_mRotRel; }
    void SetTM(const m4x4& matrix) override;
    // Brings the world planes and bounds up to date; the time is not used.
    void Update(float time) override;
    void Update() { Update(0.0f); }
    void Draw() override;
    int GetModelType() override { return MODEL_TYPE_BSP; }
    // The OR of the blend words of the meshes' shaders.
    int GetBlend() override;
    void GetAABB(tAABB& box) override;

    // The nearest part hit between start and end: 1 hit (point, normal, side, brush = part,
    // localPoint, localNormal), 0 nothing, -1 start inside a part. Parts flagged
    // MODEL_BRUSH_NO_HITS are passed. The flags are not used.
    int RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, int flags) override;
    // As above for in; out gets where the ray leaves that part (brush -1 when it does not).
    int RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& in, tRayHitInfo& out, int flags) override;
    // 1 when no part blocks the segment; blended parts and parts without hits let it pass.
    int Point2Point(const tVect3& start, const tVect3& end, int flags) override;
    // 1 when the point lies behind or on every face of a solid part.
    int PointInSolid(const tVect3& point);

    // The segment against one part on its current world planes (the model is not updated first):
    // 1 hit (point and side written), 0 miss, -1 start inside.
    int RayHitBrush(const tVect3& start, const tVect3& end, int part, tRayHitInfo& hit) const;
    // As above; out gets the exit point and face (side -1 when the segment ends inside).
    int RayHitBrush(const tVect3& start, const tVect3& end, int part, tRayHitInfo& in,
                    tRayHitInfo& out) const;

    void SetAlpha(float alpha) { m_alpha = alpha; }
    float GetAlpha() const { return m_alpha; }
    int GetNumBrushes() const { return static_cast<int>(m_parts.size()); }
    const tModelBrush& GetBrush(int i) const { return m_parts[i]; }
    // The first decal of a face's chain in the model's decal store (-1 none).
    int& DecalHead(int part, int side) { return m_parts[size_t(part)].sides[size_t(side)].decalHead; }
    cBspModelDecals& GetDecals() { return m_decals; }
    int GetNumMeshes() const { return static_cast<int>(m_meshes.size()); }
    const tBrushModelMesh& GetMesh(int i) const { return m_meshes[i]; }
    bool IsDirty() const { return m_dirty != 0; }
    const tVect3& GetBoxAxis(int i) const { return m_axes[i]; }
    float GetBoxExtent(int i) const { return m_extents[i]; }

private:
    enum : int32_t
    {
        DIRTY_POSITION = 0x1,
        DIRTY_ROTATION = 0x2,
    };
    // Render buffers of one mesh, -1 when absent.
    struct tMeshBuffers
    {
        int shader = -1;
        int vertexBuffer = -1;
        int indexBuffer = -1;
    };

    void UpdateWhenDirty()
    {
        if (m_dirty) Update(0.0f);
    }
    void Recompute();
    void Shift(const tVect3& delta);
    void PartBound(tModelBrush& part) const;
    int RayHitFlat(const tVect3& start, const tVect3& end, const tModelBrush& part, tRayHitInfo& in,
                   tRayHitInfo* out) const;
    int RayHitConvex(const tVect3& start, const tVect3& end, const tModelBrush& part, tRayHitInfo& in,
                     tRayHitInfo* out) const;
    // Both RayHit forms: the nearest part's entry (and exit when out is given); 1, 0 or -1.
    int NearestPart(const tVect3& start, const tVect3& end, tRayHitInfo& in, tRayHitInfo* out);
    void SetLocal(tRayHitInfo& hit) const;
    void CreateBuffers();
    // This model's copy of a level shader, as the shader manager makes it for brush models.
    static int DuplicateShader(int shader);
    void DrawMesh(tBrushModelMesh& mesh);

    tVect3 m_axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float m_extents[3] = {};
    tAABB m_bound{0, 0, 0, 0, 0, 0};
    std::vector<tModelBrush> m_parts;
    float m_alpha = 1.0f;
    tVect3 m_lastPos{0.0f, 0.0f, 0.0f};
    m3x3 m_invRot = i3x3;
    std::vector<tBrushModelMesh> m_meshes;
    std::vector<tMeshBuffers> m_buffers; // empty without hardware transform
    int32_t m_dirty = 0;
    int32_t m_modelFlags = 0;
    cBspModelDecals m_decals{this};
};
