// Rays and segments against a skin's mesh collision model or its first LOD's meshes.
#include "model/model_lod_rays.h"

#include "quorblet/bone_static.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/mesh.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

namespace
{
// The mesh's first bone when it is one of the query's bones; null otherwise.
cBoneStatic* LodRaysFirstBone(const tLodQuery& query, const cMesh* mesh)
{
    if (!mesh || !mesh->GetBoneCount()) return nullptr;
    const uint16_t first = mesh->GetBone(0);
    // A bone index past the query's count gives null, and both mesh loops below skip such a mesh.
    return first < query.boneCount ? query.bones[first] : nullptr;
}

// Tests bit 0 of the stroke's blend value. Without a makeup, or with a slot past its shader count,
// the mesh counts as not blending and can still block a segment.
bool LodRaysStrokeBlends(const cModelMakeup* makeup, const cMesh* mesh)
{
    const uint16_t slot = mesh->GetShaderIndex();
    return makeup && slot < makeup->GetShaderCount() && (makeup->GetBlend(slot) & 1);
}
} // namespace

int LodStrokeMaterial(const cModelMakeup* makeup, const cMesh* mesh, int none)
{
    const uint16_t slot = mesh->GetShaderIndex();
    // -1 stands for no shader, so a missing makeup, slot, shader or manager all end in `none`.
    const int shader = makeup && slot < makeup->GetShaderCount() ? makeup->GetShader(slot) : -1;
    const cShader* found = shader >= 0 && shaderManager ? shaderManager->GetShader(shader) : nullptr;
    return found ? found->GetMaterial() : none;
}

int RayHitMeshColl(cModelColl& coll, const tLodQuery& query, const tVect3& start, const tVect3& end,
                   tRayHitInfo& hit)
{
    int mesh = -1;
    const int result = coll.RayHit(start, end, hit.point, hit.normal, mesh, query.bones);
    // Results other than 1 go straight back, before the surface and material are filled in.
    if (result != 1) return result;
    hit.surface = mesh;
    // The index comes from the collision model and need not exist in the LOD, hence the range
    // check before GetMesh.
    const bool inLod = query.lod && mesh >= 0 && mesh < query.lod->GetMeshCount();
    const cMesh* hitMesh = inLod ? query.lod->GetMesh(static_cast<uint16_t>(mesh)) : nullptr;
    hit.material = hitMesh ? LodStrokeMaterial(query.makeup, hitMesh, -1) : -1;
    return 1;
}

int RayHitLodMeshes(const tLodQuery& query, cModelDef::tRayHitTestCallback test, cBoneSkeleton* skeleton,
                    const tVect3& start, const tVect3& end, tRayHitInfo& hit)
{
    if (!query.lod || !query.bones) return 0;
    // Shrinks with every hit: for a segment from 0 to 100, a hit at 60 makes the next mesh search
    // 0 to 60, and a hit there at 40 replaces it.
    tVect3 currentEnd = end;
    const cMesh* hitMesh = nullptr;
    for (uint16_t i = 0; i < query.lod->GetMeshCount(); ++i)
    {
        cMesh* mesh = query.lod->GetMesh(i);
        cBoneStatic* bone = LodRaysFirstBone(query, mesh);
        if (!bone || (test && !test(mesh, query.makeup, skeleton))) continue;
        const m4x4& world = bone->GetTM();
        // The mesh is asked in its first bone's space, so both end points go through the inverse
        // and the hit comes back through the bone's matrix.
        const m4x4 inverse = InvMat(world);
        tVect3 point, normal;
        if (!mesh->RayHit(start * inverse, currentEnd * inverse, point, normal, query.bones)) continue;
        // Later meshes are asked only up to this hit, so the last one found is the nearest.
        currentEnd = point * world;
        hit.point = currentEnd;
        // The normal is a direction, so it is rotated and not moved like the point.
        VectRot4x4(normal, world, hit.normal);
        hit.surface = i;
        hitMesh = mesh;
    }
    if (!hitMesh) return 0;
    // Done once, for the hit that was kept, after the loop has finished replacing it.
    VectNor(hit.normal);
    hit.material = LodStrokeMaterial(query.makeup, hitMesh, 0);
    return 1;
}

int SegmentClearOfLodMeshes(const tLodQuery& query, const tVect3& start, const tVect3& end)
{
    // With nothing to test the segment is clear, so the answer is 1 where RayHitLodMeshes gives 0.
    if (!query.lod || !query.bones) return 1;
    for (uint16_t i = 0; i < query.lod->GetMeshCount(); ++i)
    {
        cMesh* mesh = query.lod->GetMesh(i);
        cBoneStatic* bone = LodRaysFirstBone(query, mesh);
        if (!bone || LodRaysStrokeBlends(query.makeup, mesh)) continue;
        const m4x4 inverse = InvMat(bone->GetTM());
        // The first mesh that blocks settles the answer; no nearest hit is needed, so the end
        // point stays as it was given.
        if (!mesh->Point2Point(start * inverse, end * inverse, query.bones)) return 0;
    }
    return 1;
}
