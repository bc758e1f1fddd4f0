// The extended mesh kinds: meshes prepared for a console target, built and written by the tools
// and never drawn here. Vertex attributes live in separate arrays, every triangle has a shader
// slot, and a blended kind carries up to four bone weights per vertex. Reading one back through
// Load is a fatal error on this platform; ReadRecord reads the whole record for tools and tests.
//
// An installed compiler (SetCompiler) replaces the vertex data of the record by its own output,
// written straight into the file behind the model-file stream. The level-of-detail writer calls
// OptimizeExtMeshTexCoords on every mesh it saves, before GenerateBoundingBoxes and Save.
#pragma once

#include "quorblet/mesh.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// What the compiler is given of a mesh. Arrays are null when the mesh has none (colours of a mesh
// without colours, weights and bone indices of a rigid mesh).
class cMeshCompileData
{
public:
    virtual ~cMeshCompileData() = default;

    int triCount = 0;
    int vertCount = 0;
    int boneCount = 0;
    const tVect3* positions = nullptr;
    const tVect3* normals = nullptr;
    const uint32_t* colours = nullptr;
    const tVect2* texCoords = nullptr;
    const float* weights = nullptr;        // four per vertex
    const uint32_t* boneIndices = nullptr; // four mesh bone numbers per vertex, lowest byte first
    std::vector<m4x4> boneInvInitTMs;      // per mesh bone; identity for a bone the skeleton lacks
    const uint16_t* indices = nullptr;     // triCount x 3
    std::vector<int> triShaders;           // per triangle
    int reserved = 0;
};

// The external strip compiler: writes the compiled form of the mesh into the file. The makeup
// entries are those of the default makeup of the mesh's skin (see SetMeshExtMakeupSource).
using tMeshExtCompiler = void (*)(int format, const cMeshCompileData& data, const void* const* makeupEntries,
                                  int makeupEntryCount, uint16_t stripMethod, uint16_t meshFormat,
                                  FILE* file);

// The skin code installs this once: it answers the entries of the default makeup of the mesh's
// skin and their count. Without one the compiler gets none.
using tMeshExtMakeupSource = int (*)(const cMesh& mesh, const void* const** entries);
void SetMeshExtMakeupSource(tMeshExtMakeupSource source);

// Formats the savers pass to the compiler.
constexpr int MESH_EXT_FORMAT_RIGID = 6;
constexpr int MESH_EXT_FORMAT_BLENDED = 7;

// Bits of the record's first word.
constexpr uint32_t MESH_EXT_HAS_COLOURS = 0x1;
constexpr uint32_t MESH_EXT_COMPILED = 0x2;
constexpr uint32_t MESH_EXT_HAS_FLAGS = 0x4;

class cMeshRigidExt : public cMesh
{
    QB_MODEL_CLASS(cMeshRigidExt)

public:
    cMeshRigidExt();
    ~cMeshRigidExt() override;

    // Reads the bone data, then stops the program: these meshes cannot be read on this platform.
    // A damaged bone part is refused (0, logged) before that.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // The whole record as Save wrote it (after the class name): 1, or 0 (logged) with the mesh
    // unchanged when any count or index is broken or the record holds a compiled form.
    int ReadRecord(cModelFileLoad* file);

    int Point2Point(const tVect3& from, const tVect3& to, tMeshBones bones) override;
    int RayHit(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal,
               tMeshBones bones) override;
    void AddBoneBound(uint16_t bone, tAABB& box) override;
    void Draw(int, tMeshBones) override {}
    void DrawShadowed(int, tMeshBones, const m4x4&, float) override {}
    // A clone takes copies of the source's vertex arrays.
    void Restore() override;
    cMesh* Clone(cModelLOD* lod) override;
    // 3 for every group while the mesh holds its arrays, 4 with a compiled render buffer.
    uint16_t GetPrimGroupIndStep(uint16_t group) const override;
    tVect3 GetVertPos(tMeshBones bones, uint16_t vertex) override;
    tVect3 GetVertNor(tMeshBones bones, uint16_t vertex) override;
    void TransformGeometry(const m4x4& matrix) override;

    // The separate arrays (these hide the interleaved accessors of cMesh, which this kind has not).
    tVect3& GetVertPos(uint16_t vertex) { return m_pPositions[vertex]; }
    tVect3& GetVertNor(uint16_t vertex) { return m_pNormals[vertex]; }
    tVect2& GetVertTex(uint16_t vertex) { return m_pTexCoords[vertex]; }
    // The stored colour; a mesh without colours answers a shared white reset on each call.
    uint32_t& GetVertCol(uint16_t vertex);
    uint8_t* GetTriShaders() const { return m_pTriShaders; }
    bool HasColours() const { return m_pColours != nullptr; }
    int GetRenderBuffer() const { return m_nRenderBuffer; }

    // Filling a mesh in code: zeroed arrays of vertCount vertices (with colours or not) and one
    // triangle list of triCount triangles with their shader slots.
    void CreateGeometry(uint16_t vertCount, uint16_t triCount, bool withColours);
    void SetCompiler(tMeshExtCompiler compiler) { m_pfnCompiler = compiler; }

    // Shifts the texture coordinates of each patch of triangles connected through shared vertices
    // by whole numbers so that they stay near 0; a patch wider than the limit is logged and
    // shifted all the same.
    void OptimizeTexCoords(const tVect2& limit);

protected:
    struct tRecord;

    int LoadCommonData(cModelFileLoad* file, tRecord& record) const;
    int LoadMeshData(cModelFileLoad* file, tRecord& record) const;
    // The blended kind's weights and bone indices after the mesh data.
    virtual int LoadSkinData(cModelFileLoad* file, tRecord& record) const;
    // Takes everything the record holds.
    virtual void TakeRecord(tRecord& record);
    // Writes the record up to the blended kind's additions: true when the compiler wrote the
    // vertex data, which the additions then leave out.
    bool SaveRecord(cModelFileSave* file, int format, const float* weights,
                    const uint32_t* boneIndices) const;
    // The bits of the record's first word this save writes.
    uint32_t ContentBits(cModelFileSave* file) const;
    // Hands the mesh to the installed compiler, which writes into file.
    void Compile(FILE* file, int format, const float* weights, const uint32_t* boneIndices) const;
    void FreeVertexArrays();
    // The skeleton bone of a mesh bone, by the table or (before it is built) by name; null when the
    // skeleton lacks it.
    cBoneStatic* SkeletonBone(uint16_t meshBone) const;

    tVect3* m_pPositions = nullptr;
    tVect3* m_pNormals = nullptr;
    tVect2* m_pTexCoords = nullptr;
    uint8_t* m_pTriShaders = nullptr;
    uint32_t* m_pColours = nullptr;
    int m_nRenderBuffer = -1;
    tMeshExtCompiler m_pfnCompiler = nullptr;
};

class cMeshBlendedExt : public cMeshRigidExt
{
    QB_MODEL_CLASS(cMeshBlendedExt)

public:
    ~cMeshBlendedExt() override;

    void Save(cModelFileSave* file) const override;
    // The bone table, then the skeleton index of the bone named "Bip" (0 when there is none).
    void CreateMeshRenderer() override;
    cMesh* Clone(cModelLOD* lod) override;
    // The weighted sum over the vertex's influences of the skinned position (normal through the
    // rotation parts, not renormalised); the zero vector without influences.
    tVect3 GetVertPos(tMeshBones bones, uint16_t vertex) override;
    tVect3 GetVertNor(tMeshBones bones, uint16_t vertex) override;
    using cMeshRigidExt::GetVertNor;
    using cMeshRigidExt::GetVertPos;
    // Linked when the bone is in byte 0 of the vertex's bone-index word, or in byte k while
    // weights 1 to k are all non-zero; a triangle when any of its vertices is.
    int IsVertLinked(uint16_t vertex, uint16_t bone) override;
    int IsTriLinked(uint16_t i0, uint16_t i1, uint16_t i2, uint16_t bone) override;

    // The leading non-zero weights of a vertex, at most four.
    int GetInfluenceCount(uint16_t vertex) const;
    float* GetWeightBuffer() const { return m_pWeights; }
    uint32_t* GetBoneIndexBuffer() const { return m_pBoneIndices; }
    int GetBipBone() const { return m_nBipBone; }
    // As the rigid kind's, with zeroed weights and bone indices.
    void CreateGeometry(uint16_t vertCount, uint16_t triCount, bool withColours);

    // Exported for the target's tools; nothing here reads it.
    static int m_bUseTrueClipping;

protected:
    int LoadSkinData(cModelFileLoad* file, tRecord& record) const override;
    void TakeRecord(tRecord& record) override;
    // The weighted sum over the vertex's influences of its skinned position or normal.
    tVect3 SumInfluences(tMeshBones bones, uint16_t vertex, bool normal) const;

    float* m_pWeights = nullptr;
    uint32_t* m_pBoneIndices = nullptr;
    int m_nBipBone = 0;
};

class cMeshBlendedExtDecals : public cMeshBlendedExt
{
    QB_MODEL_CLASS(cMeshBlendedExtDecals)

public:
    // Makes this the decal mesh of a blended extended mesh, which must outlive it.
    void SetDecalSource(cMeshBlendedExt* source) { m_pSource = source; }
    // Finds the source's first posed triangle under the decal (a segment 0.01 along the normal
    // each way from the position, in source bone 0's space) and takes the style's first shader
    // when this mesh has none. The decal triangles are not kept on this platform. 1 on a hit; 0
    // for a bad style, no source or no triangle hit.
    int AddDecal(const tVect3& position, const tVect3& normal, int style, tMeshBones bones,
                 int buffer) override;
};

// What the level-of-detail writer calls on every mesh before saving it: extended meshes get their
// texture coordinates optimised with the limit (16, 16); other kinds are left alone.
void OptimizeExtMeshTexCoords(cMesh& mesh);
