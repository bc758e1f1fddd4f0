// cMeshCollBrush queries: segments, points, collision data for the solvers, the face polygons
// with the bound and debug drawing built from them.
#include "quorblet/mesh_coll_brush.h"

#include "mesh_coll_clip.h"

#include "quorblet/bone_static.h"
#include "quorblet/phys_level.h"
#include "quorblet/render.h"

#include <cmath>

namespace
{
// Where the segment from s to e crosses the plane, given their signed distances o and t.
tVect3 BrushCrossing(const tVect3& s, const tVect3& e, float o, float t)
{
    // The distances must lie on different sides of the plane, which keeps the divisor from being
    // zero. For o = -1 and t = 3 the fraction is -1 / -4 = 0.25, a quarter of the way from s.
    return s + (e - s) * (o / (o - t));
}

bool InsideBrush(const tCollBrush& brush, const tVect3& point)
{
    for (const _tPlane& plane : brush.planes)
        if (Dot(plane.normal, point) - plane.d < 0) return false;
    return true;
}
} // namespace

// Clips the segment against each brush in turn. Returns 1 with the nearest hit, 0 for none, and -1
// as soon as the start lies inside a brush, even if an earlier brush was hit; normal has no
// meaning then.
int cMeshCollBrush::RayHit(const tVect3& start, const tVect3& end, tVect3& hit, tVect3& normal)
{
    bool found = false;
    tVect3 best = end;
    for (const tCollBrush& brush : m_brushes)
    {
        // The end is the best hit so far, so a later brush counts only if it is entered before
        // that point.
        tVect3 s = start, e = best;
        const _tPlane* entry = nullptr;
        bool inside = true, missed = false;
        for (const _tPlane& plane : brush.planes)
        {
            const float o = Dot(plane.normal, s) - plane.d, t = Dot(plane.normal, e) - plane.d;
            if (o <= 0) inside = false;
            // Both ends on or outside one plane: what is left of the segment cannot enter this
            // brush.
            if (o <= 0 && t <= 0)
            {
                missed = true;
                break;
            }
            if (o <= 0)
            {
                // Moving the start inwards leaves the last plane crossed as the entry face. The
                // inside flag is already false by now, so it always speaks of the original start.
                s = BrushCrossing(s, e, o, t);
                entry = &plane;
            }
            else if (t <= 0)
                e = BrushCrossing(s, e, o, t);
        }
        if (inside && !brush.planes.empty())
        {
            hit = start;
            return -1;
        }
        if (missed || !entry) continue;
        found = true;
        best = hit = s;
        // Plane normals point into the brush; the caller gets the outward one.
        normal = -entry->normal;
    }
    return found ? 1 : 0;
}

int cMeshCollBrush::PointInSolid(const tVect3& point)
{
    for (const tCollBrush& brush : m_brushes)
        if (InsideBrush(brush, point)) return 1;
    return 0;
}

// Hands over every brush in world space, without filtering by the planes or the bound passed in.
// The scale is the length of the matrix's first row, so the bone must be scaled evenly on all
// axes.
void cMeshCollBrush::GetCollDataInBound(const _tPlane*, int, const tAABB&, cCollDatas& data,
                                        const m4x4& boneTM)
{
    const float scale = VectLen(tVect3{boneTM.m[0][0], boneTM.m[0][1], boneTM.m[0][2]});
    // Avoids dividing by zero below.
    if (scale == 0) return;
    const tVect3 translation{boneTM.m[3][0], boneTM.m[3][1], boneTM.m[3][2]};
    _tPlane world[MAX_PLANES];
    for (const tCollBrush& brush : m_brushes)
    {
        const int count = int(brush.planes.size());
        if (count > MAX_PLANES) continue;
        for (int i = 0; i < count; ++i)
        {
            const _tPlane& plane = brush.planes[size_t(i)];
            world[i] = {};
            VectRot4x4(-plane.normal * (1 / scale), boneTM, world[i].normal);
            // The normal is turned outward, so the distance changes sign too. Normal (1,0,0) with
            // d = 3, scale 2 and translation (10,0,0) gives (-1,0,0) and -10 - 6 = -16, the plane
            // x = 16, where local x = 3 lands.
            world[i].d = Dot(world[i].normal, translation) - scale * plane.d;
            world[i].SetOct();
        }
        // A brush that does not fit is left out; smaller ones after it may still fit.
        data.AddBrush(world, count);
    }
}

// Builds the face polygons once, in the brush's own space, so a moving bone does not make them
// stale. New planes do, and need m_bFaceCache cleared.
void cMeshCollBrush::BuildFaceCache()
{
    if (m_bFaceCache) return;
    m_bFaceCache = true;
    m_faceVerts.clear();
    m_faceCounts.clear();
    const float size = VectLen(m_bound.max - m_bound.min);
    const tVect3 centre = (m_bound.min + m_bound.max) * 0.5f;
    for (const tCollBrush& brush : m_brushes)
        for (size_t i = 0; i < brush.planes.size(); ++i)
        {
            tMeshCollPoly face;
            tMeshCollPlaneFrame(brush.planes[i], centre).Square(size, face);
            MeshCollClipPoly(face, brush.planes.data(), int(brush.planes.size()), int(i));
            // One count per plane, in the order the points are stored; DrawDebug adds them up to
            // find where each face starts.
            m_faceCounts.push_back(uint8_t(face.count));
            m_faceVerts.insert(m_faceVerts.end(), face.points, face.points + face.count);
        }
}

// Transforms the real corners, which gives a tighter box than transforming the corners of m_bound.
// Without faces the box stays as Init leaves it.
void cMeshCollBrush::GetExactBound(const m4x4& transform, tAABB& out)
{
    BuildFaceCache();
    out.Init();
    for (const tVect3& vertex : m_faceVerts)
        out.Add(vertex * transform);
}

void cMeshCollBrush::DrawDebug(tMeshCollBones bones, uint32_t line, int shader, uint32_t fill)
{
    if (!render || !bones || m_nBoneIndex < 0) return;
    BuildFaceCache();
    const m4x4& boneTM = bones[m_nBoneIndex]->GetTM();
    size_t first = 0;
    for (const uint8_t count : m_faceCounts)
    {
        const tVect3* face = &m_faceVerts[first];
        // The remainder joins the last point back to the first.
        for (uint8_t i = 0; i < count; ++i)
            render->DrawLine3D(face[i] * boneTM, face[(i + 1) % count] * boneTM, line);
        // Fills the face as a fan around point 0, so five points make three triangles; a shader of
        // -1 draws the outline only.
        for (uint8_t i = 2; shader != -1 && i < count; ++i)
            render->DrawTriangle3D(face[0] * boneTM, {0, 0}, face[i - 1] * boneTM, {0, 0}, face[i] * boneTM,
                                   {0, 0}, shader, fill);
        first += count;
    }
}
