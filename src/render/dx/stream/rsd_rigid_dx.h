// cRSDRigidDX ("RSDRigidDX"): Direct3D geometry whose meshes each hang from one bone and are drawn
// with that bone's matrix. Built from the meshes of a model data item (Instance) or read from its
// payload in a model file (Load); a shader without a pipeline draws it with fixed function.
#pragma once

#include "render/dx/stream/rsd_mesh_dx.h"

class cRSDRigidDX : public cRSDMeshDX
{
    QB_RSD_CLASS(cRSDRigidDX, "RSDRigidDX")

public:
    // A mesh record in model files: bone, 0, first index, first vertex, vertex count, index count,
    // primitive count (u16 each), strip flag, 3 zero bytes, primitive type (u32), little-endian.
    static constexpr unsigned MESH_RECORD_BYTES = 20;
    // Mesh records name their bone in a byte.
    static constexpr int MAX_BONES = 256;

    using cRSDGeometry::Load;
    using cRSDGeometry::Save;
    static const char* GetDefaultShaderName() { return nullptr; }

    void DestroyPlatformData() override;
    // Rebuilds the device buffers from the system-memory copy; the block is not read.
    void Restore(unsigned char* block) override;
    // Through the shader's pipeline when it has one; else pass by pass with fixed function, each
    // mesh whose bone is in the mask with its bone's matrix as the world transform.
    void Draw(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const override;
    // The block and the payload, every count and record checked; 1 when the device buffers exist
    // afterwards. On failure the geometry is left empty.
    int Load(cModelFileLoad* file) override;
    // The segment against the meshes in their bones' spaces; every mesh, whatever the mask.
    int RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal, m4x4** matrices,
               m4x4** offsets, const unsigned* mask) override;
    // A rigid decal companion (RSDDecalRigidDX); null (logged) when the geometry has no normals,
    // since a decal vertex carries one.
    cRSDGeometry* CreateRSDGeometryDecal(int decalShader, int maxTriangles) override;
    // Every "mesh" child: one bone each, positions, texture coordinates and indexed triangles or a
    // strip. 0 with a message on bad input; the geometry is then left empty.
    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override;
    // Block and payload. Returns 0, as the original did, though it wrote them.
    unsigned Save(cModelFileSave* file) const override;

    virtual int CheckGeometryFlags(const std::vector<const cDataItemNode*>& meshes);
    virtual int InstanceVertexFields(const std::vector<const cDataItemNode*>& meshes);
    virtual int IsUsedWithFixedPipeline() const { return 0; }

    // The bone number of a mesh; -1 outside the meshes.
    int GetMeshBone(int mesh) const;

protected:
    cRSDRigidDX() = default;

    void Clear();

    std::vector<uint8_t> m_meshBones;
    // Bone bounds while the geometry is built.
    std::vector<tAABB> m_buildBounds;

private:
    int Build(cDataItemNode* root);
    int ReadMeshes(cModelFileLoad* file);
};
