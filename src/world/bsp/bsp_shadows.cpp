// cBspShadows: blob, box, directional and point-light shadows over the receivers' triangles.
#include "quorblet/bsp_shadows.h"

#include "quorblet/bsp_clip.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/collision_shapes.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cmath>

namespace
{
// CircleShadow asks for no more than this. A receiver that runs out of room makes Fetch fail, and
// the blob is then left out rather than drawn in part.
constexpr int CIRCLE_VERTS = 128, CIRCLE_INDICES = 256;
// DirProjectWinding cuts a triangle by eight planes, which gives at most 3 + 8 = 11 corners.
constexpr int SHADOW_POLY_CAPACITY = 24;
constexpr unsigned SHADOW_EDGE_COLOUR = 0xFFFF0000u;
constexpr float MIN_HEADING = 1e-6f;

// The faces' corners in drawing order, the corner texture coordinates and each corner's two side
// faces besides the top and bottom.
constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                    {7, 3, 2, 6}, {0, 3, 7, 4}, {2, 1, 5, 6}};
constexpr float kCornerU[8] = {1, 1, 1, 1, 0, 0, 0, 0};
constexpr float kCornerV[8] = {0, 1, 1, 0, 0, 1, 1, 0};
constexpr int kCornerSides[8][2] = {{0, 4}, {0, 5}, {0, 5}, {0, 4}, {1, 4}, {1, 5}, {1, 5}, {1, 4}};

// Clamps before scaling and drops the fraction: 0.5 gives 127, and anything from 1 up gives 255.
int AlphaMax(float alpha)
{
    return std::clamp(int(std::clamp(alpha, 0.0f, 1.0f) * 255.0f), 0, 255);
}

_tPlane ShadowPlane(const tVect3& normal, float d)
{
    _tPlane plane{normal, d, 3, 0};
    plane.SetOct();
    return plane;
}

// Picks a corner of the box by the octant of a direction. MakeFrame passes which = 1 for the
// corner furthest along that direction; DirProjectWinding passes 0 for the one least far along it.
tVect3 BoundCorner(const tAABB& box, int octant, int which)
{
    const int* pick = tAABB::octLUT[octant & 7][which];
    return {box.v(pick[0]), box.v(pick[1]), box.v(pick[2])};
}

// Light falling less steeply than y = -0.5 is turned down to it, keeping its heading.
void Steepen(tVect3& dir)
{
    if (dir.y <= -0.5f) return;
    // The heading is brought to length 1 before y is set, so the slope is the same for any input.
    // A light along x ends as about (0.894, -0.447, 0).
    dir.y = 0.0f;
    VectNor(dir);
    dir.y = -0.5f;
    VectNor(dir);
}

uint32_t AlphaColour(float alpha, int maxAlpha)
{
    // Turning NaN or infinity into an int is undefined, so such values become 0 first. The result
    // sits in the top byte with the colour bytes at 0: 127 gives 0x7F000000.
    const int a = std::isfinite(alpha) ? std::clamp(int(alpha), 0, maxAlpha) : 0;
    return uint32_t(a) << 24;
}
} // namespace

// The buffers get their full size once, so the raw pointers handed out by Fetch and ResetData are
// not moved by later shadows.
cBspShadows::cBspShadows()
    : m_verts(MAX_VERTS), m_indices(MAX_INDICES), m_scratchVerts(MAX_VERTS), m_scratchIndices(MAX_INDICES)
{
}

// Either pointer may be null, and Fetch skips it. The level is asked first and so has first claim
// on the buffer room.
void cBspShadows::SetReceivers(cShadowReceiver* level, cShadowReceiver* terrain)
{
    m_receivers[0] = level;
    m_receivers[1] = terrain;
}

// Meets the whole line, so a plane behind the point counts too. From y = 10 going straight down to
// a level plane at d = 4, the step is (4 - 10) / -1 = 6. A parallel direction returns 0 and leaves
// out as it was.
int cBspShadows::RayPlaneIntersect(const tVect3& point, const tVect3& direction, const _tPlane& plane,
                                   tVect3& out)
{
    const float along = Dot(plane.normal, direction);
    if (along == 0.0f) return 0;
    out = point + direction * ((plane.d - Dot(plane.normal, point)) / along);
    return 1;
}

// Collects both receivers' triangles in the scratch buffers. False means one ran out of room;
// CircleShadow and BoxShadow then draw nothing, while DirProjectWinding works with what did fit.
bool cBspShadows::Fetch(const tAABB& box, const _tPlane* planes, int planeCount, int clip, int maxVerts,
                        int maxIndices)
{
    m_scratch = {0, maxVerts, 0, maxIndices, m_scratchVerts.data(), m_scratchIndices.data()};
    for (cShadowReceiver* receiver : m_receivers)
    {
        if (!receiver) continue;
        // Each receiver gets a window on the room still left, with its counts at 0, so it numbers
        // its vertices from 0 and needs to know nothing of the other.
        tTerBuffer part{0,
                        m_scratch.maxVerts - m_scratch.numVerts,
                        0,
                        m_scratch.maxIndices - m_scratch.numIndices,
                        m_scratch.vertices + m_scratch.numVerts,
                        m_scratch.indices + m_scratch.numIndices};
        const int whole = planes ? receiver->GetDrawTrisInVolume(box, planes, planeCount, part, clip)
                                 : receiver->GetDrawTrisInBound(box, part, clip);
        // The counts come back from the receiver, so they are held to the window before they steer
        // the loop and the totals.
        part.numVerts = std::clamp(part.numVerts, 0, part.maxVerts);
        part.numIndices = std::clamp(part.numIndices, 0, part.maxIndices);
        for (int i = 0; i < part.numIndices; ++i)
        {
            if (part.indices[i] >= part.numVerts) part.indices[i] = 0; // a receiver's bad index: a dot
            // Moves the index from the window to the whole buffer: after 40 level vertices, the
            // terrain's index 3 becomes 43.
            part.indices[i] = uint16_t(part.indices[i] + m_scratch.numVerts);
        }
        // The totals are raised before the early return, so a partial result can still be used.
        m_scratch.numVerts += part.numVerts;
        m_scratch.numIndices += part.numIndices;
        if (!whole) return false;
    }
    return true;
}

// Colour and texture coordinates start at 0 for the caller to fill. The lift is already in the
// positions, so it also counts in the heights that the caller turns into alpha.
void cBspShadows::CopyScratch(float lift)
{
    m_numVerts = m_scratch.numVerts;
    m_numIndices = m_scratch.numIndices;
    for (int i = 0; i < m_numVerts; ++i)
        m_verts[size_t(i)] = {m_scratchVerts[size_t(i)] + tVect3(0, lift, 0), 0, 0.0f, 0.0f};
    std::copy_n(m_scratchIndices.begin(), m_numIndices, m_indices.begin());
}

void cBspShadows::Draw(int shader)
{
    if (!render || m_numIndices < 3) return;
    render->SetShader(shader);
    render->PushDynamicElements(m_verts.data(), m_numVerts, m_indices.data(), m_numIndices,
                                RENDER_VERTEX_COLOR, RENDER_PRIMITIVE_TRILIST, m_numIndices / 3, 1);
    // With this drawmode bit set, the triangle edges are drawn over the shadow.
    if (!(cBspTree::drawmode & 0x10)) return;
    for (int i = 0; i + 2 < m_numIndices; i += 3)
        for (int k = 0; k < 3; ++k)
            render->DrawLine3D(m_verts[m_indices[size_t(i + k)]].pos,
                               m_verts[m_indices[size_t(i + (k + 1) % 3)]].pos, SHADOW_EDGE_COLOUR);
}

void cBspShadows::CircleShadow(const tVect3& centre, float radius, float depth, float alpha, int shader,
                               float lift)
{
    // The counts are cleared before any early return, so a refused shadow leaves no triangles from
    // the last one.
    m_numVerts = m_numIndices = 0;
    // The comparison is written so that a NaN radius is refused along with zero and negative ones.
    // Past this point the bound has width, which the texture division needs.
    if (shader == -1 || !(radius > 0.0f) || !HasReceivers()) return;
    const int alphaMax = AlphaMax(alpha);
    // The clamp also keeps depth away from 0, as the alpha is divided by it.
    depth = std::clamp(depth, 1.0f, 5.0f);
    const tAABB bound(centre.x - radius, centre.y - depth, centre.z - radius, centre.x + radius,
                      centre.y + 0.3f, centre.z + radius);
    if (!Fetch(bound, nullptr, 0, 1, CIRCLE_VERTS, CIRCLE_INDICES)) return;
    CopyScratch(lift);
    for (int i = 0; i < m_numVerts; ++i)
    {
        tVXColor& v = m_verts[size_t(i)];
        v.u = (v.pos.x - bound.min.x) / (bound.max.x - bound.min.x);
        v.v = (v.pos.z - bound.min.z) / (bound.max.z - bound.min.z);
        // Alpha is 0 at the bottom of the bound and full at the centre's height; the 0.3 above
        // that is clamped. With depth 2 and a maximum of 200, a vertex 1 below the centre gets 1 *
        // 200 / 2 = 100.
        v.color = AlphaColour((v.pos.y - bound.min.y) * float(alphaMax) / depth, alphaMax);
    }
    Draw(shader);
}

void cBspShadows::BoxShadow(const _tBox& box, float grow, float drop, float depth, float alpha, int shader,
                            float lift)
{
    m_numVerts = m_numIndices = 0;
    const float up = box.face[3].normal.y;
    // A box whose face 3 is nearly vertical has no clear underside, so it casts no shadow. A NaN
    // normal is refused as well.
    if (shader == -1 || !(std::fabs(up) >= 0.01f) || !HasReceivers()) return;
    const int alphaMax = AlphaMax(alpha);
    depth = std::clamp(depth, 1.0f, 5.0f);
    // Faces 2 and 3 are opposite, so whichever points down serves as the underside.
    const int bottom = up < 0.0f ? 3 : 2;
    tVect3 quad[4];
    float qu[4], qv[4];
    tAABB bound;
    bound.Init();
    for (int k = 0; k < 4; ++k)
    {
        const int c = kFaceCorners[bottom][k];
        quad[k] = box.corner[c];
        // Adding the normals of the two side faces that meet at the corner moves both edges
        // outwards by grow.
        if (grow != 0.0f)
            quad[k] += (box.face[kCornerSides[c][0]].normal + box.face[kCornerSides[c][1]].normal) * grow;
        if (drop != 0.0f) quad[k] += box.face[bottom].normal * drop;
        qu[k] = kCornerU[c], qv[k] = kCornerV[c];
        bound.Add(quad[k]);
    }
    // Taken before the bound is stretched, because the fade is measured from the quad's lowest
    // corner and not from the bottom of the bound.
    const float lowest = bound.min.y;
    bound.max.y += 1.0f;
    bound.min.y -= depth;
    _tPlane planes[6];
    planes[0] = ShadowPlane({0, 1, 0}, bound.max.y);
    for (int k = 0; k < 4; ++k)
    {
        // An edge crossed with straight down gives the upright plane through it. The normal is not
        // of unit length, but d uses the same normal, so the plane is right. The corner order in
        // kFaceCorners decides which side is kept.
        const tVect3 normal = Cross(quad[k] - quad[(k + 1) % 4], tVect3(0, -1, 0));
        planes[k + 1] = ShadowPlane(normal, Dot(normal, quad[k]));
    }
    planes[5] = ShadowPlane({0, -1, 0}, -bound.min.y);
    const tVect3 &p0 = quad[0], &p1 = quad[1], &p2 = quad[2];
    // This is twice the signed x-z area of the first three corners. At 0 the quad is edge-on from
    // above and the gradients below would divide by zero.
    const float det = (p1.z - p2.z) * (p0.x - p2.x) - (p1.x - p2.x) * (p0.z - p2.z);
    if (det == 0.0f || !std::isfinite(det)) return;
    if (!Fetch(bound, planes, 6, 1, MAX_VERTS, MAX_INDICES)) return;
    CopyScratch(lift);
    // Finds how fast a texture coordinate changes per unit of x and z from its values at three
    // corners. With p2 at (0, 0), p0 at (2, 0), p1 at (0, 2) and values 1, 0, 0, dx is 0.5 and dz
    // is 0.
    auto gradient = [&](const float* t, float& dx, float& dz)
    {
        dx = ((p1.z - p2.z) * (t[0] - t[2]) - (t[1] - t[2]) * (p0.z - p2.z)) / det;
        dz = ((p0.x - p2.x) * (t[1] - t[2]) - (p1.x - p2.x) * (t[0] - t[2])) / det;
    };
    float dudx, dudz, dvdx, dvdz;
    gradient(qu, dudx, dudz);
    gradient(qv, dvdx, dvdz);
    for (int i = 0; i < m_numVerts; ++i)
    {
        tVXColor& v = m_verts[size_t(i)];
        // Height plays no part, so the texture falls straight down onto slopes and steps.
        v.u = qu[0] + (v.pos.x - p0.x) * dudx + (v.pos.z - p0.z) * dudz;
        v.v = qv[0] + (v.pos.z - p0.z) * dvdz + (v.pos.x - p0.x) * dvdx;
        // Full at the lowest corner and 0 at depth below it. With depth 2 and a maximum of 200, a
        // vertex 0.5 below gets 1.5 * 200 / 2 = 150.
        v.color = AlphaColour(((v.pos.y - lowest) + depth) * float(alphaMax) / depth, alphaMax);
    }
    Draw(shader);
}

// The caller's record points into this object's own buffers, so its contents last only until the
// next shadow is built.
void cBspShadows::ResetData(tShadowData& data)
{
    data.maxVerts = MAX_VERTS;
    data.maxIndices = MAX_INDICES;
    data.numVerts = data.numIndices = 0;
    data.vertices = m_verts.data();
    data.indices = m_indices.data();
    m_numVerts = m_numIndices = 0;
}

// Lays a rectangle across the light, touching the bound's corner nearest the light and wide enough
// to cover the bound. dir must be of unit length. False means the frame has no usable size, and
// Project must not be called.
bool cBspShadows::MakeFrame(const tVect3& dir, const tAABB& bound, tShadowData& data, float& nearDistance,
                            float& eU, float& eV) const
{
    const tVect3 n = -dir;
    const tVect3 centre = (bound.min + bound.max) * 0.5f;
    nearDistance = Dot(n, BoundCorner(bound, VectOct(n), 1));
    data.dir = dir;
    // Slides the centre along n onto the near plane: if it lies at 5 and the nearest corner at 8,
    // it moves 3 towards the light.
    data.centre = centre - n * (Dot(n, centre) - nearDistance);
    // Cleared before the first failing return, so the caller never reads axes or sizes from an
    // earlier frame.
    data.axisU = data.axisV = tVect3(0, 0, 0);
    data.width = data.height = 0.0f;
    eU = eV = 0.0f;
    tVect3 heading(dir.x, 0, dir.z);
    // Light straight down has no heading to lay the frame along: no shadow.
    if (VectLen(heading) < MIN_HEADING) return false;
    VectNor(heading);
    // axisU is level and square to the heading, and axisV is square to both it and the light. Both
    // have unit length, so dot products with them are plain distances.
    data.axisU = Cross(tVect3(0, 1, 0), heading);
    data.axisV = Cross(dir, data.axisU);
    // The bound is symmetric about its centre, so the reach to the furthest corner on one side is
    // half the width.
    eU = Dot(data.axisU, BoundCorner(bound, VectOct(data.axisU), 1)) - Dot(data.axisU, centre);
    eV = Dot(data.axisV, BoundCorner(bound, VectOct(data.axisV), 1)) - Dot(data.axisV, centre);
    data.width = 2.0f * eU;
    data.height = 2.0f * eV;
    return eU > 0.0f && eV > 0.0f;
}

// Needs a frame that MakeFrame accepted, since it divides by eU and eV. Clipping comes first;
// colour and texture are then worked out from the final vertices.
void cBspShadows::Project(tShadowData& data, const tAABB& bound, float nearDistance, float reach, float eU,
                          float eV, float alphaPerUnit, float lift)
{
    const tVect3 quad[4] = {
        data.centre + data.axisV * eV - data.axisU * eU, data.centre + data.axisV * eV + data.axisU * eU,
        data.centre - data.axisV * eV + data.axisU * eU, data.centre - data.axisV * eV - data.axisU * eU};
    DirProjectWinding(data.dir, quad, reach, bound, data, lift);
    const tVect3 n = -data.dir;
    for (int i = 0; i < data.numVerts; ++i)
    {
        tVXColor& v = data.vertices[i];
        // Measures how far the vertex is in front of the far end: 0 at full reach, and reach *
        // alphaPerUnit at the near plane.
        v.color = AlphaColour((Dot(n, v.pos) - (nearDistance - reach)) * alphaPerUnit, 255);
        // quad[0] is the corner at +axisV and -axisU, so u runs from 0 to 1 along axisU and v from
        // 0 to 1 against axisV.
        v.u = Dot(data.axisU, v.pos - quad[0]) * (0.5f / eU);
        v.v = -Dot(data.axisV, v.pos - quad[0]) * (0.5f / eV);
    }
    // Draw reads the members and not the record, so the counts are copied back.
    m_numVerts = data.numVerts;
    m_numIndices = data.numIndices;
}

void cBspShadows::DirShadow(tVect3 dir, float reach, const tAABB& bound, tShadowData& data, int withGeometry,
                            float intensity, float lift)
{
    ResetData(data);
    if (!VectNor(dir)) return;
    Steepen(dir);
    float nearDistance, eU, eV;
    // The frame is filled in even when withGeometry is 0 or the reach is refused, so a caller can
    // ask for the frame alone.
    const bool framed = MakeFrame(dir, bound, data, nearDistance, eU, eV);
    reach = std::min(reach, MAX_DIR_REACH);
    if (!withGeometry || !framed || !(reach > 0.0f) || !HasReceivers()) return;
    // Full intensity gives alpha 192 at the near plane. With intensity 0.5 and reach 10 it is 9.6
    // a unit, or 96 there.
    Project(data, bound, nearDistance, reach, eU, eV, std::clamp(intensity, 0.0f, 1.0f) / reach * 192.0f,
            lift);
}

void cBspShadows::PointShadowFake(tVect3 lightPos, float range, const tAABB& bound, tShadowData& data,
                                  int withGeometry, float lift)
{
    ResetData(data);
    // The point light is treated as parallel light from its position to the bound's centre. A
    // light exactly at the centre has no direction and gives no shadow.
    tVect3 dir = (bound.min + bound.max) * 0.5f - lightPos;
    if (!VectNor(dir)) return;
    if (lightPos.y > bound.min.y)
        Steepen(dir);
    else if (lightPos.y > bound.min.y - 0.3f)
    {
        // A light at the bottom of the bound still shines down a little.
        const float t = (bound.min.y - lightPos.y) / 0.3f;
        // Blends from y = -0.2 for a light level with the bottom to the true slope 0.3 below it.
        // Halfway, a y of 0.4 becomes 0.5 * 0.6 - 0.2 = 0.1.
        dir.y = t * (dir.y + 0.2f) - 0.2f;
        VectNor(dir);
    }
    float nearDistance, eU, eV;
    const bool framed = MakeFrame(dir, bound, data, nearDistance, eU, eV);
    // The part of the range left after the light has reached the near plane: range 10 with the
    // plane 4 away leaves 6. Alpha there is then 6 * 255 / 10 = 153.
    const float reach = range - (Dot(-dir, lightPos) - nearDistance);
    if (!withGeometry || !framed || !(range > 0.0f) || !(reach > 0.0f) || !HasReceivers()) return;
    Project(data, bound, nearDistance, reach, eU, eV, 255.0f / range, lift);
}

void cBspShadows::DirProjectWinding(const tVect3& dir, const tVect3 quad[4], float reach, const tAABB& bound,
                                    tTriBuffer& out, float lift)
{
    _tPlane near;
    MakePlane(quad[0], quad[1], quad[2], near);
    // The quad has to face the light, so its corner order matters; one wound the other way yields
    // no triangles.
    if (Dot(near.normal, dir) > 0.0f) return;
    _tPlane planes[8];
    // The far cap keeps what lies no more than reach behind the near plane.
    planes[0] = ShadowPlane(-near.normal, reach - near.d);
    for (int k = 0; k < 4; ++k)
    {
        const tVect3 normal = Cross(quad[k] - quad[(k + 1) % 4], dir);
        planes[k + 1] = ShadowPlane(normal, Dot(normal, quad[k]));
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        tVect3 normal(0, 0, 0);
        // Takes the three faces of the bound that the light enters through. For light going down,
        // y is kept at or below bound.max.y, so receivers above the bound catch no shadow.
        normal[axis] = dir[axis] < 0.0f ? 1.0f : -1.0f;
        planes[5 + axis] = ShadowPlane(normal, dir[axis] < 0.0f ? bound.max[axis] : -bound.min[axis]);
    }
    // The volume from the bound's lit corner to the far cap; the near quad is added so a receiver
    // just under a slanted quad is never missed.
    tAABB box;
    box.Init();
    box.Add(BoundCorner(bound, VectOct(dir), 0));
    for (int k = 0; k < 4; ++k)
    {
        tVect3 onCap;
        box.Add(quad[k]);
        if (RayPlaneIntersect(quad[k], dir, planes[0], onCap)) box.Add(onCap);
    }
    // The triangles come uncut, as the loop below clips them against its own planes. The result is
    // not checked, so a full buffer gives a shadow with fewer triangles.
    Fetch(box, nullptr, 0, 0, MAX_VERTS, MAX_INDICES);
    for (int i = 0; i + 2 < m_scratch.numIndices; i += 3)
    {
        tVect3 poly[SHADOW_POLY_CAPACITY], next[SHADOW_POLY_CAPACITY];
        int codes[3], count = 3;
        for (int k = 0; k < 3; ++k)
        {
            poly[k] = m_scratchVerts[m_scratchIndices[size_t(i + k)]];
            codes[k] = 0;
            // Bit p is set for a corner on or beyond plane p. Codes 001, 100 and 000 share no bit,
            // so the triangle stays and is cut by planes 0 and 2.
            for (int p = 0; p < 8; ++p)
                if (Dot(planes[p].normal, poly[k]) - planes[p].d >= 0.0f) codes[k] |= 1 << p;
        }
        if (codes[0] & codes[1] & codes[2]) continue;
        // Clipping stays within the triangle, so a plane with no corner beyond it can be skipped
        // throughout.
        const int crossed = codes[0] | codes[1] | codes[2];
        for (int p = 0; p < 8 && count >= 3; ++p)
            if (crossed & (1 << p))
            {
                count = ClipPolyByPlane(poly, count, planes[p], next, SHADOW_POLY_CAPACITY);
                std::copy(next, next + count, poly);
            }
        if (count < 3) continue;
        if (out.numVerts + count > out.maxVerts || out.numIndices + 3 * count - 6 > out.maxIndices) return;
        const int first = out.numVerts;
        for (int k = 0; k + 2 < count; ++k)
        {
            out.indices[out.numIndices++] = uint16_t(first);
            out.indices[out.numIndices++] = uint16_t(first + k + 1);
            out.indices[out.numIndices++] = uint16_t(first + k + 2);
        }
        // Lift is added after clipping, so the raised copy is cut by the same outline as the
        // receiver itself.
        for (int k = 0; k < count; ++k)
            out.vertices[out.numVerts++] = {poly[k] + tVect3(0, lift, 0), 0, 0.0f, 0.0f};
    }
}
