// cMesh: the base of every piece of drawable model geometry: one vertex buffer in a render-core
// layout, primitive groups of 16-bit indices, and the mesh bones it is bound to (a table into the
// skeleton's bone array) with one bound per bone. The kinds (rigid, blended, pre-lit, decal
// meshes) derive from it; a mesh renderer (mesh_renderer.h) draws it. Meshes come from per-class
// pools through the model class registry, are reference counted and end with Destroy.
//
// Bound to a skeleton: every bones array passed in must have that skeleton's layout (an
// instance's clone of it). A mesh has 1 to 64 bones; records that break any count or index are
// refused by Load with a log line.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/model_replicator.h"
#include "quorblet/plane.h"
#include "quorblet/render_types.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBoneSkeleton;
class cBoneStatic;
class cMeshRenderer;
class cModelFileLoad;
class cModelFileSave;
class cModelLOD;

// One primitive group, 4 bytes in memory and in files.
struct tMeshPrimGroup
{
    uint16_t type;     // RENDER_PRIMITIVE_TRILIST or RENDER_PRIMITIVE_TRISTRIP
    uint16_t indCount; // indices of the group
};
static_assert(sizeof(tMeshPrimGroup) == 4);

// What meshes read of a decal style of the decal manager: its first shader, the four texture
// coordinates A, B, C, D (DefineDecal's third to sixth arguments), the size range and the
// random-rotation switch.
struct tDecalStyle
{
    int shader;
    float texA, texB, texC, texD;
    float minSize, maxSize;
    int randomRotation;
};

// What the decal-carrying meshes use of the decal manager: its styles by number (null outside its
// list) and its model decal buffers (AddDecalInBuffer: -1 on a bad buffer). The decal manager
// installs itself with SetMeshDecalSource; without one, AddDecal adds nothing and returns 0.
class cMeshDecalSource
{
public:
    virtual ~cMeshDecalSource() = default;
    virtual const tDecalStyle* GetStyle(int number) = 0;
    virtual int AddDecalInBuffer(int buffer, int shader, int vertexCount, const tVXMesh* vertices) = 0;
};
void SetMeshDecalSource(cMeshDecalSource* source);
cMeshDecalSource* GetMeshDecalSource();

constexpr uint16_t MESH_NO_BONE = 0xFFFF;
constexpr uint16_t MESH_NO_SHADER = 0xFFFF;
constexpr int MESH_MAX_BONES = 64;
// Flag bit that makes the drawable kinds draw the mesh in shadow passes.
constexpr uint16_t MESH_FLAG_SHADOW = 0x0001;

// The skeleton's bone array, mesh bone i being entry GetBone(i).
using tMeshBones = cBoneStatic* const*;

class cMesh
{
    QB_MODEL_ROOT_CLASS(cMesh)

public:
    cMesh();
    virtual ~cMesh();
    // Meshes own their buffers: copies would free them twice.
    cMesh(const cMesh&) = delete;
    cMesh& operator=(const cMesh&) = delete;

    // --- virtual operations, in slot order ---
    // Rows 1 to 3 of the record: 1, or 0 (logged) when it is cut short.
    virtual int Load(cModelFileLoad* file);
    virtual void Save(cModelFileSave* file) const;
    // The bone table from the names: 1, or 0 (logged per missing bone, entry MESH_NO_BONE).
    virtual int InitBoneLUT();
    // 1 when no triangle lies across the segment (in mesh bone 0's space).
    virtual int Point2Point(const tVect3& from, const tVect3& to, tMeshBones bones);
    // The hit nearest to from along the segment (mesh bone 0's space): 1 with point and normal.
    virtual int RayHit(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal, tMeshBones bones);
    // The bound of the vertices linked to the mesh bone, in that bone's space; the zero box when
    // it is degenerate.
    virtual void AddBoneBound(uint16_t bone, tAABB& box);
    virtual void GenerateBoundingBoxes();
    // Merges the mesh's bone bounds into the bones' initial bounds.
    virtual void UpdateBoundingBoxes(tMeshBones bones);
    virtual int GetDefaultShader() const;
    virtual void Draw(int shader, tMeshBones bones);
    virtual void DrawShadowed(int, tMeshBones, const m4x4&, float) {}
    // "meshformat", "stripmethod", "set_flags", "reset_flags"; any other name is fatal.
    virtual void SetParam(const char* name, const char* value);
    // Makes sure the bone table exists (fatal otherwise); the kinds add their renderer.
    virtual void CreateMeshRenderer();
    // A clone takes its source mesh's vertex bytes again.
    virtual void Restore();
    virtual void UpdateMeshRenderer(int first, int last);
    // A copy for another level of detail sharing everything but the vertex buffer; the source
    // must outlive it.
    virtual cMesh* Clone(cModelLOD* lod);
    virtual uint16_t GetPrimGroupIndStep(uint16_t group) const;
    virtual tVect3 GetVertPos(tMeshBones, uint16_t) { return nullVect; }
    tVect3& GetVertPos(uint16_t vertex) { return VertField<tVect3>(vertex, GetVertPosOffset()); }
    virtual tVect3 GetVertNor(tMeshBones, uint16_t) { return nullVect; }
    tVect3& GetVertNor(uint16_t vertex) { return VertField<tVect3>(vertex, GetVertNorOffset()); }
    tVect2& GetVertTex(uint16_t vertex) { return VertField<tVect2>(vertex, GetVertTexOffset()); }
    // The stored colour; a layout without colour answers a shared white reset on each call.
    uint32_t& GetVertCol(uint16_t vertex);
    virtual int IsVertLinked(uint16_t, uint16_t bone) { return bone == 0; }
    virtual int IsTriLinked(uint16_t, uint16_t, uint16_t, uint16_t bone) { return bone == 0; }
    virtual unsigned GetVertType() const { return 0xFFFFFFFFu; }
    virtual uint16_t GetVertSize() const;
    virtual uint16_t GetVertPosOffset() const { return LayoutOffset(VERTEX_COMPONENT_POSITION); }
    virtual uint16_t GetVertNorOffset() const { return LayoutOffset(VERTEX_COMPONENT_NORMAL); }
    virtual uint16_t GetVertTexOffset() const { return LayoutOffset(VERTEX_COMPONENT_UV0); }
    virtual uint16_t GetVertColOffset() const { return LayoutOffset(VERTEX_COMPONENT_COLOR); }
    virtual cMesh* CreateDecalMesh(int, int) { return nullptr; }
    virtual int AddDecal(const tVect3&, const tVect3&, int, tMeshBones, int) { return 0; }
    // position x M and normal x (upper 3x3 of M), the normal renormalised unless it is zero.
    virtual void TransformGeometry(const m4x4& matrix);

    // --- data ---
    void AddRef() { ++m_wRefCount; }
    // The new count; the mesh is destroyed at 0.
    uint16_t Release();
    void SetParent(cModelLOD* lod) { m_pParent = lod; }
    cModelLOD* GetParent() const { return m_pParent; }
    // The skeleton the bone names are looked up in, with the skin's name for messages. Levels of
    // detail reach it through their skin; until then the owner binds it here.
    void SetBoneSkel(cBoneSkeleton* skeleton, const char* skinName);
    cBoneSkeleton* GetBoneSkel() const { return m_pBoneSkel; }
    uint16_t GetShaderIndex() const { return m_wShaderIndex; }
    void SetShaderIndex(uint16_t slot) { m_wShaderIndex = slot; }
    uint16_t GetVertCount() const { return m_wVertCount; }
    uint8_t* GetVertBuffer() const { return m_pVertBuffer; }
    uint16_t* GetIndBuffer() const { return m_pIndBuffer; }
    cMesh* GetOriginal() const { return m_pSource; }
    uint16_t GetBoneCount() const { return m_wBoneCount; }
    // The skeleton index of mesh bone i (MESH_NO_BONE for a bone that was not found).
    uint16_t GetBone(uint16_t bone) const { return m_pBoneLUT[bone]; }
    const tAABB& GetBoneBound(uint16_t bone) const { return m_pBoneBounds[bone]; }
    const char* GetBoneName(uint16_t bone) const { return m_ppBoneNames ? m_ppBoneNames[bone] : nullptr; }
    uint16_t GetUsedIndCount() const { return m_wUsedIndCount; }
    unsigned GetIndCount() const;
    uint16_t GetPrimGroupCount() const { return m_wPrimGroupCount; }
    const tMeshPrimGroup* GetPrimGroups() const { return m_pPrimGroups; }
    uint16_t GetPrimGroupIndCount(uint16_t group) const { return m_pPrimGroups[group].indCount; }
    uint16_t GetPrimGroupTriCount(uint16_t group) const;
    _tRenderPrimitive GetPrimGroupRenderType(uint16_t group) const;
    // Index of the group's first index in the index buffer.
    unsigned GetPrimGroupFirstInd(uint16_t group) const;
    cMeshRenderer* GetRenderer() const { return m_pRenderer; }
    void SetFlags(uint16_t bits) { m_wFlags = static_cast<uint16_t>(m_wFlags | bits); }
    void ClearFlags(uint16_t bits) { m_wFlags = static_cast<uint16_t>(m_wFlags & ~bits); }
    uint16_t GetFlags() const { return m_wFlags; }
    uint16_t GetMeshFormat() const { return m_wMeshFormat; }
    uint16_t GetStripMethod() const { return m_wStripMethod; }
    uint16_t GetQueueEntry() const { return m_wQueueEntry; }
    void SetQueueEntry(uint16_t entry) { m_wQueueEntry = entry; }

    // Replaces the triangle lists by strips (method 0 none, 1 cache-aware, 2 the Striper kit,
    // 3 tunneling, 4 tunneling ignoring winding) and logs their statistics. 1 when the mesh holds
    // the result; 0 with the mesh unchanged for more than 2 bones, a clone, a mesh already holding
    // strips, or strips the stripifier could not make within 16-bit counts (logged).
    int GenerateStrips(int method);

    // Builds the bone table (fatal when a bone is missing) and zeroes the bones' initial bounds.
    void InitBoundingBoxes(tMeshBones bones);

    // --- filling a mesh in code (tools and tests) ---
    // The bone names; the table is built from them on first use.
    void SetBoneNames(const char* const* names, uint16_t count);
    // count zeroed vertices of the kind's layout.
    void CreateVertices(uint16_t count);
    // Replaces the groups by one list of 3 x triangles, or one strip of triangles + 2 indices,
    // with a zeroed index buffer of that size.
    void CreateTriList(uint16_t triangles);
    void CreateTriStrip(uint16_t triangles);

    // Strip triangle j uses indices j, j + 1, j + 2; one with two equal indices is degenerate.
    static bool IsDegenerate(uint16_t i0, uint16_t i1, uint16_t i2)
    {
        return i0 == i1 || i1 == i2 || i0 == i2;
    }

protected:
    // The record's pieces. The loaders check every count and index and return 0 (logged) on the
    // first fault, leaving the mesh's data as it was before.
    int LoadBoneList(cModelFileLoad* file);
    int LoadMeshData(cModelFileLoad* file);
    void SaveBoneList(cModelFileSave* file) const;
    void SaveMeshData(cModelFileSave* file) const;
    void FreeBoneNames();
    // Builds the bone table, fatal ("Better exit gracefully than crash!") when a bone is missing.
    void RequireBoneLUT();
    // The shared parts of a clone: counts, the source's groups, indices, table and bounds.
    void CloneInto(cMesh& clone, cModelLOD* lod);
    void ReplaceGroups(uint16_t type, uint16_t indCount);
    // Makes this an empty decal mesh of the source: its bone table (copied), zeroed bounds (or
    // the source's), the shader slot, vertexCount zeroed vertices and one list whose triangle
    // slots each have three vertices of their own.
    void BecomeDecalMeshOf(cMesh& source, int shader, uint16_t vertexCount, bool copyBounds);
    // Writes a decal triangle into the next slot of the ring; the oldest is overwritten first.
    // Returns the slot written.
    uint16_t WriteDecalSlot(const tVXMesh (&triangle)[3]);
    void FreeOwnedGeometry();

    int RayHitMulti(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal, tMeshBones bones);
    int Point2PointMulti(const tVect3& from, const tVect3& to, tMeshBones bones);
    // Whether the world segment meets the box around the world bounds of the mesh bones.
    bool RayMeetsBoneBounds(const tVect3& from, const tVect3& to, tMeshBones bones);

    // Decal shapes: a quad of tVXMesh vertices, a quad of positions, and a clip volume (M filled,
    // six inward planes).
    static void MakeDecal(tVXMesh (&quad)[4], const tDecalStyle& style, m4x4 matrix, const tVect3& normal);
    static void MakeDecal(tVect3 (&quad)[4], const tDecalStyle& style, m4x4 matrix);
    static void MakeDecal(const tDecalStyle& style, const tVect3& position, const tVect3& direction,
                          _tPlane (&planes)[6], m4x4& matrix);

    template <class T> T& VertField(uint16_t vertex, uint16_t offset)
    {
        return *reinterpret_cast<T*>(m_pVertBuffer + static_cast<size_t>(vertex) * GetVertSize() + offset);
    }
    uint16_t LayoutOffset(int component) const;
    // A clone borrows its source's groups, indices, table and bounds; a decal mesh has a source
    // too but owns all of its buffers.
    bool IsClone() const { return m_bBorrowed; }

    cModelLOD* m_pParent = nullptr;
    cMesh* m_pSource = nullptr;
    cMeshRenderer* m_pRenderer = nullptr;
    tMeshPrimGroup* m_pPrimGroups = nullptr;
    uint8_t* m_pVertBuffer = nullptr;
    uint16_t* m_pIndBuffer = nullptr;
    uint16_t* m_pBoneLUT = nullptr;
    tAABB* m_pBoneBounds = nullptr;
    char** m_ppBoneNames = nullptr;
    uint16_t m_wRefCount = 1;
    uint16_t m_wBoneCount = 0;
    uint16_t m_wVertCount = 0;
    uint16_t m_wUsedIndCount = 0;
    uint16_t m_wNextDecalTri = 0;
    uint16_t m_wPrimGroupCount = 0;
    uint16_t m_wShaderIndex = MESH_NO_SHADER;
    uint16_t m_wFlags = 0;
    uint16_t m_wMeshFormat = 0;
    uint16_t m_wStripMethod = 0;
    uint16_t m_wQueueEntry = 0xFFFF;
    cBoneSkeleton* m_pBoneSkel = nullptr;
    const char* m_szSkinName = "";
    bool m_bBorrowed = false;
};
