// cMeshBlendedExtDecals: the decal mesh of a blended extended mesh. It finds where a decal lands
// on its source; the decal triangles themselves are not kept on this platform, so nothing is cut.
#include "quorblet/mesh_ext.h"

#include "quorblet/bone_static.h"
#include "quorblet/model_geometry.h"

#include "mesh_triangles.h"

QB_REGISTER_MODEL_CLASS(cMeshBlendedExtDecals, "MeshBlendedExtDecals", &MODEL_REPLICATOR(cMeshBlendedExt), 32,
                        8);

// Poses the source and looks for a triangle under the landing point; 1 means one was found, 0 that
// the decal is refused.
int cMeshBlendedExtDecals::AddDecal(const tVect3& position, const tVect3& normal, int style, tMeshBones bones,
                                    int)
{
    cMeshDecalSource* decals = GetMeshDecalSource();
    const tDecalStyle* decalStyle = decals ? decals->GetStyle(style) : nullptr;
    if (!decalStyle || decalStyle->shader == -1) return 0;
    // The bone table must be set up before GetBone and GetVertPos use it below.
    if (!m_pSource || !m_pSource->IsKindOf(MODEL_REPLICATOR(cMeshBlendedExt)) || !m_pSource->InitBoneLUT())
        return 0;
    cMesh& source = *m_pSource;
    // Position and normal arrive in the space of the source's first bone, while posed vertices are
    // in world space.
    const m4x4& world = bones[source.GetBone(0)]->GetTM();
    const tVect3 landing = position * world;
    tVect3 reach;
    VectRot4x4(normal, world, reach);
    // The segment reaches 0.01 of the normal to each side: for a unit normal and a landing height
    // of 2 it runs from 2.01 to 1.99.
    reach = reach * 0.01f;
    const tVect3 from = landing + reach, to = landing - reach;
    const bool hit = !ForEachMeshTriangle(source,
                                          [&](const tMeshTriangle& t)
                                          {
                                              // Returning false at the first hit ends the walk,
                                              // and the unfinished walk is what marks the hit.
                                              return !RayHitTriangle(from, to, source.GetVertPos(bones, t.i0),
                                                                     source.GetVertPos(bones, t.i1),
                                                                     source.GetVertPos(bones, t.i2));
                                          });
    if (!hit) return 0;
    // The first decal that lands fixes the shader; later ones leave it as it is.
    if (m_wShaderIndex == MESH_NO_SHADER) m_wShaderIndex = static_cast<uint16_t>(decalStyle->shader);
    return 1;
}
