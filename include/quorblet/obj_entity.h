// cObjEntity: the base class of every game object. It carries what the level, the renderer,
// physics and saving need of an object: its index in its manager, position and angles, a model
// instance, a physics body, a world box, up to 16 attached children (by manager index, never by
// pointer), switches for its model's lights, dynamic-light and shadow handles and a reference
// count. An entity of a manager links itself into the current level (g_bsp) as it moves, and
// the level calls its light, shadow and draw operations (cBspEntityDraw); object physics calls
// CheckPhysics and UpdateAABB; model parts hold counted references (cSafePtr).
#pragma once

#include "quorblet/box.h"
#include "quorblet/bsp_entity_links.h"
#include "quorblet/bsp_flush.h"
#include "quorblet/class.h"
#include "quorblet/entity_state.h"
#include "quorblet/matrix.h"
#include "quorblet/model.h"
#include "quorblet/obj_manager.h"
#include "quorblet/vector.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class cBspTree;
class cByteStream;
class cKeyProperty;
class cPathGrid;
class cPhysManager;
class cPhysicsObject;
struct tClientCommand;
struct tEntityVar;
struct tRayHitInfo;

// Entity properties (m_nProps).
constexpr uint32_t ENTITY_PROP_HIDDEN = 0x0001;
constexpr uint32_t ENTITY_PROP_PHYS_ORIENTATION = 0x0008; // CheckPhysics also takes the body's orientation
constexpr uint32_t ENTITY_PROP_BLEND9 = 0x0300;           // the model's blend value is 9
constexpr uint32_t ENTITY_PROP_LEAF_EXACT = 0x1000;       // read by the level's entity linking
// Client-side parts run a plain body state machine.
constexpr uint32_t ENTITY_PROP_CLIENT_BODY = 0x2000;

constexpr int ENTITY_MAX_CHILDREN = 16;
// Only the first eight model lights have a switch.
constexpr int ENTITY_SWITCHED_LIGHTS = 8;

using tEntityList = std::vector<cObjEntity*>;

class cObjEntity : public cClass, public cBspEntityDraw
{
public:
    cObjEntity();
    ~cObjEntity() override;
    // An entity owns its model, body and light handles: copies would free them twice.
    cObjEntity(const cObjEntity&) = delete;
    cObjEntity& operator=(const cObjEntity&) = delete;

    virtual const cEntityReplicator* GetReplicator() const { return &m_classcObjEntity; }
    virtual void Destroy() { delete this; }
    virtual void DestroyPhysModel();
    virtual void SaveKey(FILE* file);
    virtual int HandleKey(const char* key, const char* value);
    virtual int Load(cByteStream& stream);
    virtual int Save(cByteStream& stream);
    virtual void EnumEntities(tEntityList& list);
    virtual void Release() { InternalRelease(); }
    void Draw() override;
    virtual void DrawDebug() {}
    void DrawShadow() override;
    virtual void DrawChildShadowRec(int mode);
    virtual void DrawShadowed(int slot, m4x4& matrix, float value);
    virtual void DrawChildShadowedRec(int slot, m4x4& matrix, float value);
    void DrawDynamicLight() override;
    virtual void Update(float dt);
    virtual void UpdatePath(cPathGrid*) {}
    virtual void BlockNodes(cPathGrid*, int) {}
    virtual void ReleaseNodes() {}
    virtual void Precache() {}
    virtual void Spawn() {}
    virtual void ClientSpawn() {}
    virtual void LinkWithPhysics(cPhysManager* manager);
    virtual void UnlinkWithPhysics(int destroy);
    virtual void SetModel(const char* name);
    virtual int GetLightObj() { return -1; }
    virtual void LightsTurnOn(const char* name);
    virtual void LightsTurnOff(const char* name);
    virtual void LightsToggle(const char* name);
    void PrecacheShadow() override;
    void PrecacheDynamicLight() override;
    virtual void UpdateAABB();
    virtual void AddChildBoundRec(tAABB& box);
    virtual void OnHit(cObjEntity*, const tVect3&, const tVect3&) {}
    virtual void Impulse(tVect3& point, tVect3& dir, float strength);
    virtual int RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, tRayHitInfo& exit,
                       float& depth, int& flag);
    virtual int RayHit(const tVect3& start, const tVect3& dir, tVect3& second, tVect3& point, float& dist,
                       int& flag, tVect3& side, int& brush, int& brushSide);
    // 1 when the entity does not block the segment: without a model nothing blocks, a brush
    // model decides, any other model blocks.
    virtual int Point2Point(const tVect3& a, const tVect3& b) const;
    virtual void AddDecal(const tVect3&, const tVect3&) {}
    virtual void Move(const tVect3& position);
    virtual void SetPos(const tVect3& position);
    virtual void SetPosRel(const tVect3&) {}
    // Degrees: x pitch, y yaw, z roll.
    virtual void SetAngle(const tVect3& angle);
    virtual tVect3 GetEyePos() { return m_vPos; }
    virtual void ClientCommand(tClientCommand&) {}
    virtual void CheckPhysics();
    virtual int HasPhysDeath() { return 0; }
    virtual void GetPhysBones(tVect3*, int& count) { count = 0; }
    virtual void SetPhysBones(tVect3*, int) {}
    virtual void CustomDataChanged() {}
    // Entities that climb ladders keep the state; the base never is on one.
    virtual int IsOnLadder() const { return 0; }
    virtual void SetOnLadder(int) {}
    // Seconds since the entity got onto its ladder.
    virtual float GetLadderTime() const { return 0.0f; }
    virtual int GetUseLock() { return 0; }
    virtual void SetUseLock(int) {}

    // --- references ---
    void AddRef() { InternalAddRef(); }
    void InternalAddRef() { ++m_nRef; }
    // Destroys the entity when the count reaches zero; below zero it is logged first.
    void InternalRelease();
    int GetRefCount() const { return m_nRef; }

    // --- classes ---
    const char* GetClassType() const;
    const char* GetEntityType() const;
    int IsEntityKindOf(const cEntityReplicator& record) const;
    int IsEntityKindOf(const char* entityType) const;
    int IsClassKindOf(const char* className) const;

    // --- manager ---
    int GetObjId() const { return m_state.m_nIdx; }
    int GetObjIdx() const { return m_state.m_nIdx; }
    int IsValid() const { return m_state.m_nIdx >= 0; }
    // Null when the entity belongs to no manager.
    cObjManager* GetObjMgr() const { return m_pObjMgr; }
    // The manager's table slot is set by the manager; this only names the manager.
    void SetObjMgr(cObjManager* manager) { m_pObjMgr = manager; }

    // --- flags ---
    uint32_t SetFlags(uint32_t bits) { return m_nFlags |= bits; }
    void ClearFlags(uint32_t bits) { m_nFlags &= ~bits; }
    int TestFlags(uint32_t bits) const { return (m_nFlags & bits) == bits; }
    uint32_t GetFlags() const { return m_nFlags; }
    uint32_t SetRFlags(uint32_t bits) { return m_state.m_nRFlags = uint16_t(m_state.m_nRFlags | bits); }
    void ClearRFlags(uint32_t bits) { m_state.m_nRFlags = uint16_t(m_state.m_nRFlags & ~bits); }
    int TestRFlags(uint32_t bits) const { return (m_state.m_nRFlags & bits) == bits; }
    uint32_t GetRFlags() const { return m_state.m_nRFlags; }
    uint32_t SetProps(uint32_t bits) { return m_nProps = uint16_t(m_nProps | bits); }
    void ClearProps(uint32_t bits) { m_nProps = uint16_t(m_nProps & ~bits); }
    int TestProps(uint32_t bits) const { return (m_nProps & bits) == bits; }
    uint32_t GetProps() const { return m_nProps; }

    // --- placement ---
    const tVect3& GetPos() const { return m_vPos; }
    const tVect3& GetAngle() const { return m_vAngle; }
    const tVect3& GetLocalAngle() const { return m_state.m_vLocalAngle; }
    void UpdatePos();
    void UpdateAngle();
    const tAABB& GetBBox() const { return m_bound; }
    void SetBBox(const tAABB& box) { m_bound = box; }
    void SetAABBUpdated(int updated) { m_bAABBUpdated = updated; }
    int GetAABBUpdated() const { return m_bAABBUpdated; }

    // --- attaching ---
    // 0 for the entity itself, one of its ancestors (a cycle), a parent that does not exist or
    // one with 16 children (the entity is then left detached); else 1.
    int Attach(int parent, int tag, int followAngle, tVect3 offset);
    void Detach();
    void DetachAll();
    int GetParentIdx() const { return m_state.m_nParentIdx; }
    int GetChildCount() const { return m_nChildCount; }
    int GetChildId(int slot) const { return m_nChildIds[slot]; }

    // --- model ---
    // Null when the entity has no model.
    cModel* GetModel() const { return m_pModel; }
    // Uses a model the caller keeps and destroys (null drops it); the entity never frees it.
    void SetModel(cModel* model);
    void SetModel(std::nullptr_t) { SetModel(static_cast<cModel*>(nullptr)); }
    const char* GetModelName() const { return m_szModelName; }
    int GetModelIndex();
    int GetTagIndex(const char* name) const;
    void GetTagPos(int tag, tVect3& out) const;
    void GetTagAngle(int tag, tVect3& out) const;
    void LightsSetBits(unsigned char bits) { m_state.m_nLightBits = bits; }
    unsigned char LightsGetBits() const { return m_state.m_nLightBits; }
    int GetLightHandleCount() const { return m_nLightHandles; }
    int GetLightHandle(int index) const { return m_pLightHandles[index]; }
    int GetShadowSlot() const { return m_nShadowSlot; }

    // --- physics body ---
    // Null when the entity has no physics body.
    cPhysicsObject* GetPhysicsObject() const { return m_pPhysics; }
    // Uses a body the caller keeps (null drops it); the entity never frees it.
    void SetPhysicsObject(cPhysicsObject* body);
    // The entity owns the body from now on and deletes it with DestroyPhysModel.
    void AdoptPhysicsObject(cPhysicsObject* body);
    // Lets go of a body without deleting it (its owner is now someone else).
    void ReleasePhysicsObject();
    // Whether a field table's member is the entity's own body pointer.
    bool IsPhysicsSlot(const void* member) const { return member == &m_pPhysics; }

    tEntityStateDescriptor& GetState() { return m_state; }
    const tEntityStateDescriptor& GetState() const { return m_state; }
    tEntityLeafLinks& GetLeafLinks() { return m_leafLinks; }

    // --- the level ---
    // Links an entity of a manager into the current level (g_bsp) with its box, properties and
    // render flags, or relinks it after a change; nothing without a level or a manager. An
    // entity linked into another level leaves it first (or finds itself dropped when that level
    // was freed).
    void LinkToLevel();
    void UnlinkFromLevel();
    const tBspEntityLinks& GetLevelLinks() const { return m_levelLinks; }
    // Null when not linked.
    const cBspTree* GetLinkedLevel() const { return m_pLinkedLevel; }

    // --- statics ---
    static void SetScenario(int scenario) { m_nActiveScenario = scenario; }
    static int GetActiveScenario() { return m_nActiveScenario; }
    static void ResetScenario() { m_nActiveScenario = 0; }
    static int GetEntityScenario() { return m_nScenario; }
    static int ScenarioShouldSkipEntity() { return m_bScenarioSkipEntity; }
    static const cEntityReplicator& GetReplicatorRef() { return m_classcObjEntity; }
    static cObjEntity* CreatecObjEntity() { return new cObjEntity; }
    static int AddKey(cKeyProperty* key);
    static void ClearState(tEntityStateDescriptor& state);
    static int GetKeyCount() { return static_cast<int>(KeyList().size()); }
    static cKeyProperty* GetKey(int index) { return KeyList()[size_t(index)]; }
    // Entities destroyed by their last release since the manager last deleted all objects.
    static int GetReleasedCount() { return m_nReleased; }
    static void ResetReleasedCount() { m_nReleased = 0; }

    static float m_mass;
    static int m_nScenario;
    static int m_nActiveScenario;
    static int m_bScenarioSkipEntity;
    static int m_bDrawPivot;
    static int m_bDrawPhysModel;
    static int m_bDrawAABB;
    static int m_bDrawDebug;
    static cEntityReplicator m_classcObjEntity;
    static const tEntityVar m_saveData[];
    static const int m_nSaveData;

    // The class block of the level editor's key export.
    static const char* const m_classDescription;
    static const char* const m_classExport;
    static int m_nClassEditor_cObjEntity;
    static uint32_t m_nClassRGB_cObjEntity;
    static tVect3 m_vClassCornerA_cObjEntity;
    static tVect3 m_vClassCornerB_cObjEntity;
    static int m_bExported_cObjEntity;
    static const char* const s_szExportMessageFormatB;
    static const char* const s_szExportMessageFormat;
    static const char* const s_szExportCommentFormat;
    static const char* const s_szExportStringFormatB;
    static const char* const s_szExportStringFormat;

protected:
    // The entity at a manager index, or null.
    cObjEntity* Sibling(int index) const;
    void FreeLightHandles();
    // Free again: placed where the parent left it, angles cleared.
    void LeaveParent();
    // The body (when there is one and object physics) goes to m_vPos.
    void SetBodyPosition();
    void AllocLightHandles(int count);
    // A shown mesh model taking part in lighting, with light handles.
    int CarriesModelLights() const;
    // The box lights are chosen for: an attached entity is lit as its parent.
    const tAABB& LightingBound() const;
    // A shown free model taking part in lighting, near enough to the camera to cast a shadow;
    // never while the level draws a mirror or reflection.
    int CastsShadow() const;
    // The rotation of the parent's model or tag that an attach offset turns with.
    int ParentOffsetRotation(const cObjEntity& parent, m3x3& rotation) const;

    tEntityStateDescriptor m_state;
    cObjManager* m_pObjMgr = nullptr;
    int m_nRef = 1;
    uint32_t m_nFlags = 1;
    uint16_t m_nProps = 0;
    tAABB m_bound{0, 0, 0, 0, 0, 0};
    int m_bAABBUpdated = 0;
    char* m_szModelName = nullptr;
    cModel* m_pModel = nullptr;
    tVect3 m_vPos = nullVect;
    tVect3 m_vAngle = nullVect;
    tVect3 m_vLastPos;
    tVect3 m_vLastAngle;
    cPhysicsObject* m_pPhysics = nullptr;
    tEntityLeafLinks m_leafLinks;
    tBspEntityLinks m_levelLinks;
    cBspTree* m_pLinkedLevel = nullptr;
    int16_t m_nChildIds[ENTITY_MAX_CHILDREN];
    int m_nChildCount = 0;
    int* m_pLightHandles = nullptr;
    int m_nLightHandles = 0;
    int m_nShadowSlot = -1;
    // Models and bodies the caller keeps (SetModel (cModel*), SetPhysicsObject) are not freed.
    bool m_bModelLent = false;
    bool m_bBodyLent = false;

private:
    // The class's keys, made on first use so that keys of other files may be added at load.
    static std::vector<cKeyProperty*>& KeyList();
    static int m_nReleased;
};
