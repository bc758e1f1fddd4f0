// Rays and segments against a skin, shared by model instances and static models: the skin's mesh
// collision model when it has one, else the meshes of the first level of detail, each mesh asked
// in the space of its first bone. The caller poses the bones first.
#pragma once

#include "quorblet/model_def.h"

class cBoneSkeleton;
class cBoneStatic;
class cMesh;
class cModelColl;
class cModelLOD;
class cModelMakeup;
struct tRayHitInfo;
struct tVect3;

// What a query works with: the posed bones and their count, the makeup, the skin's first LOD.
struct tLodQuery
{
    cBoneStatic* const* bones;
    int boneCount;
    cModelMakeup* makeup;
    const cModelLOD* lod; // null when the skin has no LOD
};

// The material of the shader the mesh's makeup stroke holds; `none` without a stroke or shader.
int LodStrokeMaterial(const cModelMakeup* makeup, const cMesh* mesh, int none);

// The mesh collision model's answer (1 hit, 0 none, -1 start inside); on a hit the record's
// surface is the mesh it reports and its material that of the LOD mesh of that index, -1 for none.
int RayHitMeshColl(cModelColl& coll, const tLodQuery& query, const tVect3& start, const tVect3& end,
                   tRayHitInfo& hit);

// The nearest hit of the LOD's meshes that the test lets take part (all for a null test): 1 with
// the world point, unit normal, surface (mesh index) and material (0 without a shader), else 0.
int RayHitLodMeshes(const tLodQuery& query, cModelDef::tRayHitTestCallback test, cBoneSkeleton* skeleton,
                    const tVect3& start, const tVect3& end, tRayHitInfo& hit);

// 1 when no mesh of the LOD whose stroke does not blend blocks the segment.
int SegmentClearOfLodMeshes(const tLodQuery& query, const tVect3& start, const tVect3& end);
