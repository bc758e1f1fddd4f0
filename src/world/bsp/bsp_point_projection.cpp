// Projecting a point onto a world surface along the dominant axis of its plane.
#include "quorblet/bsp_tree.h"

#include <cmath>

namespace
{
// Finds the point of one surface that lies over or under a given point by solving a plane equation
// for a single coordinate. A frame taken from the surface's plane names that coordinate, and the
// same frame serves the side tests, the distances and the weights of the normal. Surfaces answered
// by their plane alone finish at once. For the others the triangle covering the point is used, and
// on request the nearest edge or vertex stands in when no triangle covers it.
struct tFrame
{
    int a, b, c; // dominant axis and the two others
};

tFrame FrameOf(const _tPlane& plane)
{
    // Folding by 3 turns axis 4, for example, into 1, which gives the frame {1, 2, 0}.
    const int a = plane.axis % 3;
    return {a, (a + 1) % 3, (a + 2) % 3};
}

// p moved along axis a onto the plane (n, d); false when the axis runs parallel to it.
bool OntoPlane(const tVect3& n, float d, const tFrame& f, tVect3& p)
{
    if (n[f.a] == 0.0f) return false;
    // Solves Dot(n, p) = d for one coordinate: n (0, 0.6, 0.8), d 8, axis 2 and p (5, 4, 0) give
    // (8 - 2.4) / 0.8 = 7.
    p[f.a] = (d - n[f.b] * p[f.b] - n[f.c] * p[f.c]) / n[f.a];
    return true;
}

// Twice the signed area of the triangle o, e, p seen along the axis. The sign tells on which side
// of the edge p lies; zero means on its line.
float Cross2(const tVect3& o, const tVect3& e, const tVect3& p, const tFrame& f)
{
    return (e[f.b] - o[f.b]) * (p[f.c] - o[f.c]) - (e[f.c] - o[f.c]) * (p[f.b] - o[f.b]);
}

// Inside or on an edge, either winding.
bool InTriangle(const tVect3& A, const tVect3& B, const tVect3& C, const tVect3& p, const tFrame& f)
{
    const float u = Cross2(A, B, p, f), v = Cross2(B, C, p, f), w = Cross2(C, A, p, f);
    return (u >= 0.0f && v >= 0.0f && w >= 0.0f) || (u <= 0.0f && v <= 0.0f && w <= 0.0f);
}

tVect3 Normalised(const tVect3& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

// The vertex normals interpolated at p by its barycentric weights in the frame; a degenerate
// triangle gives the first vertex's normal.
tVect3 InterpolatedNormal(const tVXBsp& A, const tVXBsp& B, const tVXBsp& C, const tVect3& p, const tFrame& f)
{
    const float area = Cross2(A.pos, B.pos, C.pos, f);
    if (area == 0.0f) return Normalised(A.nor);
    // Dividing by the signed area cancels the winding, so the weights are positive inside the
    // triangle either way round.
    const float wa = Cross2(B.pos, C.pos, p, f) / area, wb = Cross2(C.pos, A.pos, p, f) / area;
    return Normalised(A.nor * wa + B.nor * wb + C.nor * (1.0f - wa - wb));
}
} // namespace

int cBspTree::PointProjOnSurf(int surface, const tVect3& p, tVect3& out, tVect3* normal, int nearest) const
{
    if (surface < 0 || surface >= static_cast<int>(m_level.surfs.size())) return 0;
    const tSurfaceBsp& surf = m_level.surfs[surface];
    const _tPlane& plane = m_level.planes[surf.plane];
    const tFrame f = FrameOf(plane);
    if (!(surf.flags & 0x40) || (surf.flags & 0x80))
    {
        // The answer here is on the endless plane; the surface's outline is not tested.
        out = p;
        if (!OntoPlane(plane.normal, plane.d, f, out)) return 0;
        if (normal) *normal = plane.normal;
        return 1;
    }
    const tVXBsp* verts = m_level.surfVerts.data() + m_level.surfVertStarts[surface];
    const uint16_t* indices = m_level.surfIndices.data() + m_level.surfIndexStarts[surface];
    const int numTriangles = surf.numIndices / 3;
    // Onto the plane of triangle t at q, with the normal interpolated there.
    const auto project = [&](int t, tVect3 q)
    {
        const tVXBsp &A = verts[indices[t * 3]], &B = verts[indices[t * 3 + 1]],
                     &C = verts[indices[t * 3 + 2]];
        // Left unnormalised: d is scaled by the same length, which cancels in OntoPlane.
        const tVect3 n = Cross(A.pos - B.pos, B.pos - C.pos);
        if (!OntoPlane(n, Dot(n, A.pos), f, q)) return 0;
        out = q;
        if (normal) *normal = InterpolatedNormal(A, B, C, q, f);
        return 1;
    };
    for (int t = 0; t < numTriangles; ++t)
        if (InTriangle(verts[indices[t * 3]].pos, verts[indices[t * 3 + 1]].pos,
                       verts[indices[t * 3 + 2]].pos, p, f))
            return project(t, p);
    if (!nearest) return 0;
    tVect3 flat = p;
    // With this coordinate zeroed on both sides, distances count only across the frame.
    flat[f.a] = 0.0f;
    const auto flatten = [&f](tVect3 v)
    {
        v[f.a] = 0.0f;
        return v;
    };
    // A squared distance, so nothing farther than about 3162 units across the frame is found.
    float best = 9999999.0f;
    int bestVertex = -1, bestTriangle = -1;
    tVect3 foot{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < surf.numIndices; ++k)
    {
        const tVect3 d = flatten(verts[indices[k]].pos) - flat;
        if (Dot(d, d) < best)
        {
            best = Dot(d, d);
            bestVertex = indices[k];
        }
    }
    for (int t = 0; t < numTriangles; ++t)
        for (int e = 0; e < 3; ++e)
        {
            const tVect3 u = flatten(verts[indices[t * 3 + e]].pos),
                         v = flatten(verts[indices[t * 3 + (e + 1) % 3]].pos);
            const tVect3 edge = v - u;
            const float length2 = Dot(edge, edge);
            // A foot beyond either end of the edge is skipped, because the vertex pass above
            // already measured those ends.
            if (length2 == 0.0f || Dot(flat - u, edge) < 0.0f || Dot(flat - v, u - v) < 0.0f) continue;
            const tVect3 onEdge = u + edge * (Dot(flat - u, edge) / length2);
            const float distance2 = Dot(flat - onEdge, flat - onEdge);
            // A tie passes, so an edge wins over a vertex at the same distance.
            if (distance2 > best) continue;
            best = distance2;
            bestTriangle = t;
            foot = onEdge;
        }
    // The foot still has zero on the axis; project fills that coordinate in from the triangle's
    // plane.
    if (bestTriangle >= 0) return project(bestTriangle, foot);
    if (bestVertex < 0) return 0;
    out = verts[bestVertex].pos;
    if (normal) *normal = Normalised(verts[bestVertex].nor);
    return 1;
}
