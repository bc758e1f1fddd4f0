// The planes of bezier patch surfaces: each surface of a patch gets the plane of its first
// triangle at the coarsest columns, so that queries needing one plane per surface have it.
#include "quorblet/bsp_tree.h"

#include <cmath>

// Every patch is first rebuilt with its end columns alone, then each of its surfaces gets a plane
// computed from the first triangle GetBezierSurfVerts returns. Entry 0 of the plane list is a
// fallback, so a zero in the surface table means no patch plane. SetUpBezierGeometry and the index
// tables have to be ready beforehand.
void cBspTree::SetUpBezierPlanes()
{
    m_surfBezierPlane.assign(m_level.surfs.size(), 0);
    m_bezierPlanes.assign(1, m_level.planes.empty() ? _tPlane{} : m_level.planes[0]);
    for (size_t p = 0; p < m_level.beziers.size(); ++p)
    {
        const tBezierPath& patch = m_level.beziers[p];
        BezierSetEnableBits(int(p), (1 << (patch.pointsPerRow - 1)) | 1);
        for (int k = 0; k < patch.numSurfs; ++k)
        {
            const int surface = patch.firstSurf + k;
            m_surfBezierPlane[surface] = int32_t(m_bezierPlanes.size());
            // The copy keeps the plane's other fields; only normal and d are replaced, and they
            // stay zero if the surface has no geometry.
            _tPlane plane = m_level.planes[m_level.surfs[surface].plane];
            plane.normal = tVect3(0.0f, 0.0f, 0.0f);
            plane.d = 0.0f;
            int numVerts = 0, numIndices = 0;
            const uint16_t* indexes = nullptr;
            const tVXBsp* verts = GetBezierSurfVerts(surface, numVerts, numIndices, indexes);
            if (verts && numIndices >= 3)
            {
                const tVect3 &a = verts[indexes[0]].pos, &b = verts[indexes[1]].pos,
                             &c = verts[indexes[2]].pos;
                // For a = (0,0,0), b = (1,0,0), c = (0,1,0) this gives (0,0,1); the patch's
                // winding decides the side.
                plane.normal = Cross(a - b, b - c);
                const float length = std::sqrt(Dot(plane.normal, plane.normal));
                // A triangle without area keeps a zero normal, and d becomes 0 as well.
                if (length != 0.0f) plane.normal = plane.normal * (1.0f / length);
                plane.d = Dot(plane.normal, a);
            }
            m_bezierPlanes.push_back(plane);
        }
    }
}

const _tPlane& cBspTree::GetBezierSurfPlane(int surface) const
{
    const size_t index =
        surface >= 0 && size_t(surface) < m_surfBezierPlane.size() ? m_surfBezierPlane[surface] : 0;
    static const _tPlane kNone{};
    // Before the planes are set up the list is empty, and even index 0 needs this stand-by.
    return index < m_bezierPlanes.size() ? m_bezierPlanes[index] : kNone;
}
