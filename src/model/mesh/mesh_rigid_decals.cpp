// Decals of rigid meshes: a decal mesh of triangle slots reused in a ring, and the style's quad
// projected onto every triangle it lies on, clipped to it and lifted off the surface.
#include "quorblet/mesh_rigid.h"

#include "quorblet/bone_static.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_log.h"

#include "mesh_triangles.h"

#include <cmath>

namespace
{
// Projects a decal quad onto the triangles of a rigid mesh and stores the clipped pieces as
// triangles. AddDecal builds the quad in the mesh's unposed space and hands each triangle to
// SplitOnTri, which rejects, flattens, clips and lifts, then passes a fan to AddDecalSplit. With
// buffer -1 the mesh is itself a decal mesh: it reads the triangles of m_pSource and fills its own
// slots. With another buffer it reads its own triangles and the pieces go to the decal source.
constexpr int MAX_DECAL_SLOTS = 0xFFFF / 6;
constexpr float MIN_FACE_AREA = 0.00001f;
constexpr float MIN_FACING = 0.0001f;
constexpr float MAX_PLANE_DISTANCE = 0.2f;
constexpr float LIFT = 0.001f;

// The normal at p interpolated from the triangle's vertex normals; the face normal when the
// triangle's plane passes through the origin (no coordinates there).
tVect3 InterpolatedNormal(const tVect3 (&positions)[3], const tVect3 (&normals)[3], const tVect3& p,
                          const tVect3& face)
{
    const float det = positions[0] | (positions[1] ^ positions[2]);
    if (std::fabs(det) < 1e-7f) return face;
    tVect3 weights;
    ModelComputeBarycentric(positions, det, p, weights);
    return normals[0] * weights.x + normals[1] * weights.y + normals[2] * weights.z;
}
} // namespace

cMesh* cMeshRigid::CreateDecalMesh(int count, int shader)
{
    // Six times the count is passed on as 16 bits: 10922 slots give 65532, while 10923 would give
    // 65538 and wrap.
    if (count <= 0 || count > MAX_DECAL_SLOTS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Decal mesh of %d quads refused (1 to %d)\n", count,
                                MAX_DECAL_SLOTS);
        return nullptr;
    }
    auto* decals = static_cast<cMeshRigid*>(cMeshRigid::CreateModel());
    decals->BecomeDecalMeshOf(*this, shader, static_cast<uint16_t>(6 * count), true);
    decals->CreateMeshRenderer();
    return decals;
}

int cMeshRigid::AddDecal(const tVect3& position, const tVect3& normal, int styleNumber, tMeshBones bones,
                         int buffer)
{
    cMeshDecalSource* source = GetMeshDecalSource();
    const tDecalStyle* style = source ? source->GetStyle(styleNumber) : nullptr;
    cMesh* geometry = buffer == -1 ? m_pSource : this;
    if (!style || !geometry) return 0;
    // Sized in the bone's space, so that a scaled bone keeps the decal's size.
    m4x4 matrix;
    Dir2Mat(normal, matrix);
    const m4x4& world = bones[m_pBoneLUT[0]]->GetTM();
    for (int row = 0; row < 3; ++row)
    {
        const float length = VectLen(world.Row(row));
        // A bone scaled by 2 has rows of length 2, so the decal's axes are halved here and come
        // out at full size once posed. A row of length zero is left as it is, to avoid dividing by
        // it.
        if (length > 0) matrix.SetRow(row, matrix.Row(row) / length);
    }
    matrix.SetRow(3, position);
    tVXMesh quad[4];
    MakeDecal(quad, *style, matrix, normal);
    // The first decal's style gives a mesh without a shader its shader; later decals leave it
    // alone.
    if (m_wShaderIndex == MESH_NO_SHADER) m_wShaderIndex = static_cast<uint16_t>(style->shader);
    ForEachMeshTriangle(*geometry,
                        [&](const tMeshTriangle& t)
                        {
                            uint16_t a, b, c;
                            t.Facing(a, b, c);
                            const tVect3 positions[3] = {geometry->GetVertPos(a), geometry->GetVertPos(b),
                                                         geometry->GetVertPos(c)};
                            const tVect3 normals[3] = {geometry->GetVertNor(a), geometry->GetVertNor(b),
                                                       geometry->GetVertNor(c)};
                            SplitOnTri(positions, normals, quad, buffer, style->shader);
                            return true;
                        });
    // The renderer is updated once, after all triangles have written their slots.
    if (buffer == -1) UpdateMeshRenderer(0, m_wVertCount);
    return 1;
}

void cMeshRigid::SplitOnTri(const tVect3 (&positions)[3], const tVect3 (&normals)[3],
                            const tVXMesh (&quad)[4], int buffer, int shader)
{
    tVect3 face = (positions[0] - positions[1]) ^ (positions[0] - positions[2]);
    // The length of the cross product is twice the triangle's area. Slivers are dropped before the
    // division that makes the face normal unit length.
    const float area = VectLen(face);
    if (area < MIN_FACE_AREA) return;
    face /= area;
    // Drops faces seen edge-on or turned away from the decal's normal.
    if ((face | quad[0].nor) < MIN_FACING) return;
    tVXMesh onPlane[4];
    for (int i = 0; i < 4; ++i)
    {
        const float distance = face | (quad[i].pos - positions[0]);
        // One corner too far from the plane drops the decal on this triangle altogether, so it
        // does not smear onto surfaces well in front or behind.
        if (std::fabs(distance) > MAX_PLANE_DISTANCE) return;
        onPlane[i] = quad[i];
        // Moves the corner straight along the face normal: one 0.05 above the plane goes down by
        // 0.05.
        onPlane[i].pos = quad[i].pos - face * distance;
    }
    tVXMesh clipped[MODEL_CLIP_MAX_VERTICES];
    uint16_t count = 0;
    if (!ModelClipPoly(3, positions, 4, onPlane, count, clipped) || count < 3) return;
    for (uint16_t i = 0; i < count; ++i)
    {
        // The normal is taken while the point still lies in the triangle's plane; the lift that
        // follows keeps the decal from flickering against the surface.
        clipped[i].nor = InterpolatedNormal(positions, normals, clipped[i].pos, face);
        clipped[i].pos += clipped[i].nor * LIFT;
    }
    // Fans the convex outline from vertex 0: five vertices give (0,1,2), (0,2,3) and (0,3,4). One
    // decal can therefore use up several slots of the ring.
    for (uint16_t i = 1; i + 1 < count; ++i)
    {
        const tVXMesh triangle[3] = {clipped[0], clipped[i], clipped[i + 1]};
        AddDecalSplit(triangle, buffer, shader);
    }
}

void cMeshRigid::AddDecalSplit(const tVXMesh (&triangle)[3], int buffer, int shader)
{
    if (buffer != -1)
    {
        if (cMeshDecalSource* source = GetMeshDecalSource())
            source->AddDecalInBuffer(buffer, shader, 3, triangle);
        return;
    }
    WriteDecalSlot(triangle);
}
