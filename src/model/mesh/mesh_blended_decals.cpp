// Decals of blended meshes: a decal mesh that skins like its source, and the source's posed
// triangles facing the decal kept whole when the decal's volume cuts them, with texture
// coordinates from where they lie in that volume.
#include "quorblet/mesh_blended.h"

#include "quorblet/bone_static.h"
#include "quorblet/model_box.h"

#include "mesh_triangles.h"

#include <algorithm>

namespace
{
// Projects decals onto a skinned mesh in its current pose and stores them so that they keep
// following the bones. CreateDecalMesh makes an empty mesh with its own links; AddDecal poses the
// source's triangles, tests them against the decal's volume and writes the accepted ones into the
// ring of slots. The tests use posed positions, but what is stored is the unposed vertex with its
// source link, so the decal is skinned again like the surface below it. Old decals are overwritten
// when the ring is full.
constexpr uint16_t DECAL_VERTICES = 6144;
constexpr float MIN_FACING = 0.001f;
// Distance a decal vertex is moved along its normal, so that it does not lie in the same plane as
// the source triangle.
constexpr float LIFT = 0.001f;
// Cutting a convex polygon by a plane adds at most one corner, so a triangle cut by six planes has
// at most 9.
constexpr int MAX_CLIPPED = 3 + 6;

bool Overlaps(const tAABB& a, const tAABB& b)
{
    // The comparisons are strict, so boxes that merely touch do not overlap, while a flat box
    // strictly inside the other does.
    for (int axis = 0; axis < 3; ++axis)
        if (!(a.min[axis] < b.max[axis] && b.min[axis] < a.max[axis])) return false;
    return true;
}

// Whether anything of the triangle is left on the inner side of every plane.
bool CutByVolume(const tVect3 (&triangle)[3], const _tPlane (&planes)[6])
{
    // The corners left by one plane become the input for the next. A point is inside when its dot
    // product with the normal, less d, is not negative.
    tVect3 points[MAX_CLIPPED], kept[MAX_CLIPPED];
    std::copy(std::begin(triangle), std::end(triangle), points);
    int count = 3;
    for (const _tPlane& plane : planes)
    {
        int next = 0;
        for (int i = 0; i < count; ++i)
        {
            const tVect3& a = points[i];
            const tVect3& b = points[(i + 1) % count];
            const float da = (plane.normal | a) - plane.d, db = (plane.normal | b) - plane.d;
            if (da >= 0 && next < MAX_CLIPPED) kept[next++] = a;
            // Adds the point where the edge crosses the plane: distances 2 and -1 put it 2/3 of
            // the way from a to b. A corner lying on the plane is kept by the test above and is
            // not added twice.
            if (((da > 0 && db < 0) || (da < 0 && db > 0)) && next < MAX_CLIPPED)
                kept[next++] = a + (b - a) * (da / (da - db));
        }
        if (next < 3) return false;
        std::copy_n(kept, next, points);
        count = next;
    }
    return true;
}
} // namespace

cMesh* cMeshBlended::CreateDecalMesh(int, int shader)
{
    auto* decals = static_cast<cMeshBlendedDecals*>(cMeshBlendedDecals::CreateModel());
    // 6144 vertices make 2048 triangle slots. This call must come first, since the links are sized
    // by the vertex count it sets.
    decals->BecomeDecalMeshOf(*this, shader, DECAL_VERTICES, false);
    decals->CreateVertLinks();
    decals->CreateMeshRenderer();
    return decals;
}

// Position and normal are given in the space of the source's bone 0. Returns 0 when there is no
// decal source, style or source mesh, and 1 otherwise, even if no triangle was hit.
int cMeshBlendedDecals::AddDecal(const tVect3& position, const tVect3& normal, int styleNumber,
                                 tMeshBones bones, int)
{
    cMeshDecalSource* source = GetMeshDecalSource();
    const tDecalStyle* style = source ? source->GetStyle(styleNumber) : nullptr;
    auto* mesh = static_cast<cMeshBlended*>(m_pSource);
    if (!style || !mesh) return 0;
    const m4x4& world = bones[mesh->GetBone(0)]->GetTM();
    tVect3 worldNormal;
    VectRot4x4(normal, world, worldNormal);
    _tPlane planes[6];
    m4x4 volume;
    // The normal is negated so that the volume's depth axis points into the surface.
    MakeDecal(*style, position * world, -worldNormal, planes, volume);
    // The volume's rows are its half extents, so the inverse maps points inside it to -1 to 1 on
    // each axis.
    const m4x4 toVolume = InvMat(volume);
    tAABB volumeBox;
    TransformAABB(tAABB(-1, -1, -1, 1, 1, 1), volume, volumeBox);
    ForEachMeshTriangle(*mesh,
                        [&](const tMeshTriangle& t)
                        {
                            const uint16_t index[3] = {t.i0, t.i1, t.i2};
                            tVect3 posed[3];
                            tAABB box = EmptyBoneBound();
                            for (int k = 0; k < 3; ++k)
                            {
                                posed[k] = mesh->GetVertPos(bones, index[k]);
                                box.Add(posed[k]);
                            }
                            // A cheap rejection by boxes before the exact cut; returning true
                            // moves on to the next triangle.
                            if (!Overlaps(box, volumeBox)) return true;
                            tVect3 face = (posed[0] - posed[1]) ^ (posed[0] - posed[2]);
                            // A triangle without area gives a zero vector, which cannot be
                            // normalised.
                            if (VectLen(face) > 0) VectNor(face);
                            const float facing = face | worldNormal;
                            if (t.odd ? facing >= MIN_FACING : facing <= MIN_FACING) return true;
                            if (!CutByVolume(posed, planes)) return true;
                            tVXMesh triangle[3];
                            tVertLink links[3];
                            for (int k = 0; k < 3; ++k)
                            {
                                // Odd triangles are written in the order 2, 1, 0 to reverse their
                                // winding.
                                const int from = t.odd ? 2 - k : k;
                                const uint16_t vertex = index[from];
                                const tVect3 inVolume = posed[from] * toVolume;
                                triangle[k].nor = mesh->GetVertNor(vertex);
                                triangle[k].pos = mesh->GetVertPos(vertex) + triangle[k].nor * LIFT;
                                // Maps x from -1 to 1 onto texA to texC, with 0 in the middle.
                                // Corners outside the volume go beyond that range, because the
                                // triangle is kept whole: x = 3 gives texA plus twice the width.
                                triangle[k].u =
                                    style->texA + (style->texC - style->texA) * (inVolume.x + 1) * 0.5f;
                                triangle[k].v =
                                    style->texB + (style->texD - style->texB) * (inVolume.y + 1) * 0.5f;
                                links[k] = mesh->GetVertLinkBuffer()[vertex];
                            }
                            const uint16_t slot = WriteDecalSlot(triangle);
                            // The slot counts triangles, so slot 5 owns the links of vertices 15
                            // to 17.
                            std::copy(std::begin(links), std::end(links), m_pVertLinks + 3 * slot);
                            return true;
                        });
    return 1;
}
