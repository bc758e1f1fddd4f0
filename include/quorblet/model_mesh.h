// cModelMesh: the animated model instance ("ModelMesh"): one placed, drawable copy of a model
// definition with its own clone of the skeleton and of the body parts, the skin and makeup it is
// drawn with, a colour, decals on its meshes, models attached to its bones and an optional
// first-person model. The model manager creates instances (cModelDef::CreateInstance, then
// SetSkin) and destroys them; the owner calls Update and Draw every frame and asks the ray and
// box queries.
//
// SetSkin checks the whole model name first (skin, bone count, makeup, animation packs, the
// first-person skin and its packs): anything missing is a warning, 0, and the instance as it was.
// The skin's collision models answer the collision queries (the mesh one rays and segments first);
// the instance's ragdoll is a clone of its definition's, which PhysActivate hands the bones to.
#pragma once

#include "quorblet/bone_mask.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"
#include "quorblet/model_replicator.h"
#include "quorblet/render_color.h"

#include <cstdint>
#include <vector>

class cBoneLight;
class cBoneSkeleton;
class cDynaSkeleton;
class cMesh;
class cModelColl;
class cModelAnimPak;
class cModelLOD;
class cModelMakeup;
class cModelPart;
class cModelSkin;

// Instance flags of cModelDef::CreateInstance, Create and SetSkin.
constexpr unsigned MODEL_MESH_FIRST_PERSON = 0x1; // no ragdoll, no first-person model of its own
constexpr unsigned MODEL_MESH_KEEP_RENDERERS = 0x2;
constexpr unsigned MODEL_MESH_NO_RAGDOLL = 0x4;
constexpr unsigned MODEL_MESH_PLAIN_CLASS = 0x8; // a plain cModelMesh whatever the definition names

// Decal meshes are made with room for this many triangles.
constexpr int MODEL_MESH_DECAL_TRIANGLES = 100;

class cModelMesh : public cModel, public cModelDefInstance
{
    QB_MODEL_CLASS(cModelMesh)

public:
    // Called by PhysActivate before the ragdoll takes the bones.
    using tPhysActivateCallback = void (*)(cModelMesh* model, void* user);

    // Tuning of model drawing: the LOD of single-shader passes (1.0 the finest allowed by
    // g_fMinLod, 0.0 the coarsest) and the squared camera distance within which decals draw.
    static float g_fShadowLod;
    static float g_fDecalDistanceSquared;

    cModelMesh();
    // Removes the first-person model, destroys a cloned skin, the decals, the skeleton and the
    // parts; attached models are unlinked from their tag bones first.
    ~cModelMesh() override;

    using cBoneStatic::Create;
    using cModel::GetPart;

    // --- overrides of cBoneStatic and cModel ---
    // Only a scale that differs in some component is passed on.
    void SetScaleRel(const tVect3& scale) override;
    void Draw() override;
    void Update(float dt) override;
    int GetModelType() override { return MODEL_TYPE_MESH; }
    // The makeup's blend word; 0 without makeup.
    int GetBlend() override;
    cModel* Get1stPersonModel() override { return m_p1stPerson; }
    // Bone for bone from another instance of the same definition, else the base behaviour.
    void SyncWithModel(cModel* source) override;
    void SetColor(const tColor& colour) override { m_color = colour; }
    // The skin, makeup and packs of the model name: 1, or 0 (warned) with the instance unchanged.
    int SetSkin(const char* name, unsigned flags) override;
    void GetAABB(tAABB& box) override;
    void GetPhysCollAABB(tAABB& box) const override;
    void GetMeshCollAABB(tAABB& box) const override;
    void GetPhysCollExactAABB(tAABB& box) const override;
    void GetMeshCollExactAABB(tAABB& box) const override;
    // Tags are the skeleton's bones: null (or -1, or 0) without a skeleton or out of range.
    cBoneStatic* GetTag(int index) override;
    cBoneStatic* GetTag(const char* name) override { return GetTag(GetTagIndex(name)); }
    int GetTagIndex(const char* name) override;
    int GetTagCount() override;
    cModelPart* GetPart(int index) override;
    uint16_t GetPartCount() override { return static_cast<uint16_t>(m_parts.size()); }
    // 0 for a null model or a tag that does not exist.
    int AttachModel(cModel* model, const char* tag) override;
    // A model that is not attached is logged and left alone.
    void DettachModel(cModel* model) override;
    // The nearest bone of a part the segment hits; null for none.
    cBoneStatic* RayHitBone(const tVect3& start, const tVect3& end, tVect3& hit, tVect3* normal) override;
    // The skin's mesh collision model answers when there is one (material of the stroke shader of
    // the LOD 0 mesh it reports, -1 for none); else the nearest hit of LOD 0's meshes: 1 with
    // point, unit normal, surface (mesh index) and material (of the mesh's stroke shader, 0 for none).
    int RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, int flags) override;
    int RayHit(const tVect3&, const tVect3&, tRayHitInfo&, tRayHitInfo&, int) override { return 0; }
    // 1 when the mesh collision model, or without one every opaque mesh of LOD 0, leaves the
    // segment free; 0 without either.
    int Point2Point(const tVect3& start, const tVect3& end, int flags) override;
    int RayHitPhysColl(const tVect3& start, const tVect3& end, tRayHitInfo& hit) override;
    int SetHitCachePhysColl(const tAABB& box) override;
    int HitCachePhysColl(int cache, const tVect3& start, const tVect3& end, tRayHitInfo& hit) override;
    void GetPhysCollDataInBound(const tAABB& box, cCollDatas& data) override;
    void ClearDecals() override;
    // 1 when the decal went onto the mesh of LOD 0; 0 for a bad mesh or style, a style without
    // shader or a mesh that takes no decals.
    int AddDecal(const tVect3& position, const tVect3& normal, int mesh, int style) override;
    // Geometry passes: the meshes that do not blend (or animate their shader) with one shader.
    void Draw(int shader) override;
    void DrawShadowed(int light, m4x4& matrix, float value) override;
    void DrawDebug() override;
    int IsPhysActivated() const override;

    // --- cModelDefInstance ---
    cModelSkin* GetSkin() const override { return m_pSkin; }

    // --- added operations ---
    // A new instance of the definition: its name, clones of its skeleton and parts, the masks.
    virtual void Create(cModelDef* def, unsigned flags);
    // The first mesh of that LOD of the skin bound to the named bone; null for none.
    virtual cMesh* GetMesh(const char* bone, int lod);
    // The definition's LOD callback at the instance's position; null without a skin.
    virtual cModelLOD* GetCurrentLOD();
    // The bits set or cleared on every bone of the skeleton.
    virtual void SetFlagRec(uint16_t bits);
    virtual void ResetFlagRec(uint16_t bits);
    // The light number whose bone has exactly the name; -1 for none.
    virtual int GetLightIndex(const char* name);
    // Every mesh of the LOD whose own shader is found and either does not blend or has parameter
    // functions, drawn with the given shader; nothing for shader -1.
    virtual void DrawLod(cModelLOD* lod, int shader);
    // Every mesh with its stroke's shader; with a blending makeup the opaque meshes first.
    virtual void DrawLod(cModelLOD* lod);
    virtual void SetMakeup(cModelMakeup* makeup) { m_pMakeup = makeup; }
    // The skin's makeup of the name (the first for an empty one): 1, or 0 keeping the old one.
    virtual int SetMakeup(const char* name);
    // Hands the bones to the ragdoll: with an animation name every part plays it first; then the
    // callback, then the ragdoll's take-over (mode: simulate, arg: parts keep playing). Nothing
    // without a ragdoll or while it is active.
    virtual void PhysActivate(int mode, const char* anim, int arg, tPhysActivateCallback callback,
                              void* user);
    // The ragdoll gives the bones back where physics left them; nothing while it is inactive.
    virtual void PhysDeactivate(int mode);

    // --- data ---
    cModelDef* GetModelDef() const override { return m_pDef; }
    void SetSkin(cModelSkin* skin) { m_pSkin = skin; }
    cModelMakeup* GetMakeup() const { return m_pMakeup; }
    cDynaSkeleton* GetDynaSkel() const { return m_pDynaSkel; }
    // Alpha, red, green and blue bytes of the word over 255.
    void SetColor(uint32_t argb);
    const tColor& GetColor() const { return m_color; }
    int GetLightCount() const;
    cBoneLight* GetLight(int n) const;
    // True when the model name holds the text.
    bool HasAnimPak(const char* text) const;
    // The shader a mesh draws with: its stroke's, else its own default; -1 for none. A slot of
    // 0xFFFF or past the makeup's strokes counts as no stroke.
    int GetMeshShader(const cMesh* mesh) const;
    // The blend word of the mesh's stroke; 0 without one.
    unsigned GetMeshBlend(const cMesh* mesh) const;
    // The shader of the mesh's stroke in the makeup alone; -1 without one.
    static int GetStrokeShader(const cModelMakeup* makeup, const cMesh* mesh);
    int GetAttachedCount() const { return static_cast<int>(m_attached.size()); }
    cModel* GetAttached(int index) const { return m_attached[static_cast<size_t>(index)]; }
    bool IsAttached(const cModel* model) const;
    // The instance the model is attached to; null for none.
    static cModelMesh* FindHost(const cModel* model);
    cModelLOD* GetDecalHolder() const { return m_pDecals; }
    const cBoneMask& GetUpdateMask() const { return m_updateMask; }
    const cBoneMask& GetDrawMask() const { return m_drawMask; }
    const cBoneMask& GetBoundMask() const { return m_boundMask; }

private:
    // What SetSkin finds before it changes anything.
    struct tSkinChoice;

    // The skeleton's bone array; null without a skeleton.
    cBoneStatic* const* Bones() const;
    int BoneCount() const;
    int FindSkinChoice(const char* name, unsigned flags, tSkinChoice& choice);
    int FindAnimPaks(const char* name, std::vector<cModelAnimPak*>& packs);
    int FindFirstPerson(const char* name, unsigned flags, tSkinChoice& choice);
    int FindFirstPersonPaks(const std::vector<cModelAnimPak*>& packs, tSkinChoice& choice);
    void ApplySkinChoice(const char* name, unsigned flags, tSkinChoice& choice);
    void InitMeshBounds();
    void ReleaseSkin();
    void DrawMesh(cMesh* mesh, int shader);
    void DrawDecals();
    void DrawBoneAxes(int index);
    void DrawCollision();
    // The skin's collision models; null without a skin or that model.
    cModelColl* PhysColl() const;
    cModelColl* MeshColl() const;
    // The ragdoll's share of the instance's life, in one place.
    void CloneRagdoll(unsigned flags);
    void UpdateRagdoll(float dt);
    void DrawRagdoll();
    void DestroyRagdoll();

    cModelMakeup* m_pMakeup = nullptr;
    cModelSkin* m_pSkin = nullptr;
    cModelDef* m_pDef = nullptr;
    std::vector<cModelPart*> m_parts;
    cModel* m_p1stPerson = nullptr;
    cModelLOD* m_pDecals = nullptr;
    cDynaSkeleton* m_pDynaSkel = nullptr;
    cBoneMask m_updateMask;
    cBoneMask m_drawMask;
    cBoneMask m_boundMask;
    tColor m_color{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<cModel*> m_attached;
};

// The default ray-hit test of definitions: a mesh whose stroke has no shader takes part, as does
// one whose shader names no material the engine could ask (no material manager is built).
int DefaultModelMeshRayHitTest(cMesh* mesh, cModelMakeup* makeup, cBoneSkeleton* skeleton);
