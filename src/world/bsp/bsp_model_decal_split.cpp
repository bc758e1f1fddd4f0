// Cutting a decal square out of a brush model's faces: each face that looks along the decal's
// normal within reach gets the square projected onto its plane and clipped to the inside of its
// part, the vertices carrying their decal texture coordinates.
#include "quorblet/bsp_model.h"
#include "quorblet/bsp_model_decals.h"

#include <cmath>

namespace
{
using Poly = tVXMesh[cBspModelDecals::MAX_PIECE_VERTICES];

// Keeps what lies on or behind the plane, interpolating position and texture coordinates where an
// edge crosses (the normal of the edge's first vertex); at most MAX_PIECE_VERTICES vertices.
int ClipBehind(const tVXMesh* in, int count, const _tPlane& plane, tVXMesh* out)
{
    int written = 0;
    for (int i = 0; i < count && written < cBspModelDecals::MAX_PIECE_VERTICES; ++i)
    {
        const tVXMesh& a = in[i];
        const tVXMesh& b = in[(i + 1) % count];
        const float da = Dot(plane.normal, a.pos) - plane.d, db = Dot(plane.normal, b.pos) - plane.d;
        if (da <= 0.0f) out[written++] = a;
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f))
        {
            if (written == cBspModelDecals::MAX_PIECE_VERTICES) break;
            const float t = da / (da - db);
            tVXMesh& c = out[written++];
            c.pos = a.pos + (b.pos - a.pos) * t;
            c.nor = a.nor;
            c.u = a.u + (b.u - a.u) * t;
            c.v = a.v + (b.v - a.v) * t;
        }
    }
    return written;
}

// The decal frame's axes (rows), turned by angle degrees about the normal.
void DecalFrame(const tVect3& n, float angle, tVect3 axes[3])
{
    const float h = std::sqrt(n.x * n.x + n.z * n.z);
    if (h == 0.0f)
    {
        axes[0] = tVect3(1, 0, 0);
        axes[1] = tVect3(0, 0, -n.y);
        axes[2] = tVect3(0, n.y, 0);
    }
    else
    {
        axes[0] = tVect3(n.z / h, 0, -n.x / h);
        axes[1] = tVect3(-n.y * n.x / h, h, -n.y * n.z / h);
        axes[2] = n;
    }
    if (angle == 0.0f) return;
    const float rad = angle * 3.14159265f / 180.0f, c = std::cos(rad), s = std::sin(rad);
    const tVect3 first = axes[0], second = axes[1];
    axes[0] = first * c + second * s;
    axes[1] = first * -s + second * c;
}
} // namespace

int cBspModelDecals::SplitRect(const tVect3& position, const tVect3& normal, const float rect[4], float size,
                               float angle, tModelSplitRectData* pieces, tVXMesh* vertices) const
{
    if (!m_owner || !(size > 0.0f)) return 0;
    tVect3 axes[3];
    DecalFrame(normal, angle, axes);
    const float corners[4][4] = {{-size, size, rect[0], rect[1]},
                                 {size, size, rect[2], rect[1]},
                                 {size, -size, rect[2], rect[3]},
                                 {-size, -size, rect[0], rect[3]}};
    int count = 0, used = 0;
    for (int part = 0; part < m_owner->GetNumBrushes(); ++part)
    {
        const auto& sides = m_owner->GetBrush(part).sides;
        for (size_t side = 0; side < sides.size(); ++side)
        {
            const _tPlane& face = sides[side].plane;
            if (Dot(face.normal, normal) < MIN_FACING || !(Dot(face.normal, position) - face.d < size))
                continue;
            Poly poly, next;
            int n = 4;
            for (int k = 0; k < 4; ++k)
            {
                tVect3 c = position + axes[0] * corners[k][0] + axes[1] * corners[k][1];
                c -= face.normal * (Dot(face.normal, c) - face.d);
                poly[k] = {c, face.normal, corners[k][2], corners[k][3]};
            }
            for (size_t other = 0; other < sides.size() && n >= 3; ++other)
                if (other != side)
                {
                    n = ClipBehind(poly, n, sides[other].plane, next);
                    std::copy(next, next + n, poly);
                }
            if (n < 3) continue;
            pieces[count] = {part, int(side), used, n};
            for (int k = 0; k < n; ++k)
            {
                vertices[used + k] = poly[k];
                vertices[used + k].pos += face.normal * LIFT;
            }
            used += n;
            if (++count == MAX_PIECES) return count;
        }
    }
    return count;
}
