// cRSDBlendedDX ("RSDBlendedDX"): skinned Direct3D geometry, each vertex weighted to up to two
// bones through its mesh's palette. It is drawn by the pipeline of its shader; the processor
// skins it for ray tests and decals into one skin buffer that every skinned geometry shares.
#pragma once

#include "render/dx/stream/rsd_mesh_dx.h"

class cRSDBlendedDX : public cRSDMeshDX
{
    QB_RSD_CLASS(cRSDBlendedDX, "RSDBlendedDX")

public:
    // One skin matrix per bone: no skinned geometry has more bones.
    static constexpr int MAX_BONES = 64;
    // The bones a mesh's vertices refer to by slot, in the order of the mesh's own bone list.
    struct tPalette
    {
        uint8_t size = 0;
        uint8_t bones[MAX_BONES] = {};
    };

    using cRSDGeometry::Load;
    using cRSDGeometry::Save;
    static const char* GetDefaultShaderName() { return nullptr; }

    ~cRSDBlendedDX() override;

    void DestroyPlatformData() override;
    // Rebuilds the device buffers from the system-memory copy; the block is not read.
    void Restore(unsigned char* block) override;
    // The block and the payload, every count, record, palette and blend slot checked; 1 when the
    // device buffers exist afterwards. More than 64 bones is refused. On failure the geometry is
    // left empty.
    int Load(cModelFileLoad* file) override;
    // Skins the meshes whose bones' boxes the segment can meet and tests them in world space.
    int RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal, m4x4** matrices,
               m4x4** offsets, const unsigned* mask) override;
    // A skinned decal companion (RSDDecalBlendedDX).
    cRSDGeometry* CreateRSDGeometryDecal(int decalShader, int maxTriangles) override;
    // Every "mesh" child: at least two bones, weights, positions, texture coordinates and indexed
    // triangles or a strip; every weighted bone must be in the skeleton. 0 with a message on bad
    // input; the geometry is then left empty. No device buffers are made here.
    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override;
    // Block and payload. Returns 0, as the original did, though it wrote them.
    unsigned Save(cModelFileSave* file) const override;

    virtual int CheckGeometryFlags(const std::vector<const cDataItemNode*>& meshes);
    virtual int InstanceVertexFields(const std::vector<const cDataItemNode*>& meshes,
                                     cBoneSkeleton* skeleton);
    // Positions of the meshes whose palette holds a bone of the mask (bit i bone i), each the
    // weighted sum of the position through its bones' offset x matrix, at out[vertex]; the entries
    // of other meshes are left alone. out holds GetNumVertexes() entries.
    virtual void DoSkinning(m4x4** matrices, m4x4** offsets, uint64_t mask, tVect3* out) const;
    virtual int IsUsedWithFixedPipeline() const { return 0; }

    // Null outside the meshes.
    const tPalette* GetPalette(int mesh) const;
    // 1 when the mesh's palette holds a bone of the mask.
    bool IsActive(int mesh, uint64_t mask) const;
    // The bones of the meshes that can reach what reached accepts, bit i bone i: a mesh is
    // tested by the box around its bones' bounds posed by their matrices and then the space
    // matrix (a blended vertex lies between its bones' positions, so may lie outside each bone's
    // box alone), grown by what weights that sum to a little less than 1 pull toward the origin.
    uint64_t ReachedMeshBones(m4x4** matrices, const m4x4& space,
                              const std::function<bool(const tAABB&)>& reached) const;
    // The shared skin buffer, grown to hold at least that many positions.
    static tVect3* GetSkinBuffer(int vertices);

protected:
    cRSDBlendedDX();

    void Clear();

    std::vector<tPalette> m_palettes;
    // Bone bounds, and each mesh's palette slot of each position in its bone list (-1 none),
    // while the geometry is built.
    std::vector<tAABB> m_buildBounds;
    std::vector<std::vector<int>> m_buildSlots;

private:
    int Build(cDataItemNode* root, cBoneSkeleton* skeleton);
    int CollectBones(const std::vector<const cDataItemNode*>& meshes, cList<const char*>& bones);
    int BuildPalettes(const std::vector<const cDataItemNode*>& meshes, const cList<const char*>& bones);
    int ReadMeshes(cModelFileLoad* file);
    int CheckBlendSlots(int mesh);

    static int m_arrSkinBufferRefCnt;
};
