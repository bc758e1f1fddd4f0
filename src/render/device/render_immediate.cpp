// cRender: immediate drawing of lines, triangles and sprites into the dynamic batch, in world
// space or in screen pixels (turned into camera space just beyond the near distance).
#include "quorblet/render.h"

namespace
{
// The three constants name the spaces in which a batch can receive vertices: world space, world
// space with the matrix from SetWorld0, and camera space, which is what ScreenToCamera yields and
// which sets neither flag.
constexpr int kWorldSpace = RENDER_BATCH_WORLD_SPACE;
constexpr int kWorldSpaceWithMatrix = RENDER_BATCH_WORLD_SPACE | RENDER_BATCH_WORLD0;
constexpr int kCameraSpace = 0;

constexpr unsigned short kLine[2] = {0, 1};
constexpr unsigned short kTriangle[3] = {0, 1, 2};
// Both quad lists split the quad along the diagonal from corner 0 to corner 2 and keep the same
// winding. They differ only in which of the two triangles comes first.
constexpr unsigned short kQuadFan[6] = {0, 1, 2, 0, 2, 3};
constexpr unsigned short kQuadScreen[6] = {0, 2, 3, 0, 1, 2};

tVXColor Vertex(const tVect3& p, unsigned colour, float u, float v)
{
    return {p, colour, u, v};
}

// The four corners of a quad in the order left-top, right-top, right-bottom, left-bottom, with
// the texture rectangle's matching corners.
void QuadVertices(const tVect3 (&corner)[4], unsigned colour, const tRenderRect<float>& uv,
                  tVXColor (&out)[4])
{
    out[0] = Vertex(corner[0], colour, uv.left, uv.top);
    out[1] = Vertex(corner[1], colour, uv.right, uv.top);
    out[2] = Vertex(corner[2], colour, uv.right, uv.bottom);
    out[3] = Vertex(corner[3], colour, uv.left, uv.bottom);
}
} // namespace

// --- world space ---

void cRender::DrawLine3D(const tVect3& p0, const tVect3& p1, unsigned colour)
{
    // -1 stands for no shader. Leaving before SetShader keeps the current shader as it was and
    // pushes nothing.
    if (m_nLineShader == -1) return;
    SetShader(m_nLineShader);
    // The texture coordinates run from (0, 0) to (1, 1), so a textured line shader samples along
    // the diagonal.
    const tVXColor vertices[2] = {Vertex(p0, colour, 0, 0), Vertex(p1, colour, 1, 1)};
    PushColorVertices(vertices, 2, kLine, 2, RENDER_PRIMITIVE_LINELIST, 1, kWorldSpace);
}

// The points go to the batch untransformed. The matrix reaches them through SetWorld0 together
// with the matrix flag in the push, so one without the other would not place the line.
void cRender::DrawLine3DWorld(const m4x4& world, const tVect3& p0, const tVect3& p1, unsigned colour)
{
    if (m_nLineShader == -1) return;
    SetShader(m_nLineShader);
    SetWorld0(world);
    const tVXColor vertices[2] = {Vertex(p0, colour, 0, 0), Vertex(p1, colour, 1, 1)};
    PushColorVertices(vertices, 2, kLine, 2, RENDER_PRIMITIVE_LINELIST, 1, kWorldSpaceWithMatrix);
}

void cRender::DrawTriangle3D(const tVect3& p0, const tVect3& p1, const tVect3& p2, unsigned colour)
{
    if (m_nTriangleShader == -1) return;
    SetShader(m_nTriangleShader);
    // The corners take (0, 0), (1, 0) and (1, 1), the same half of the texture that the first
    // triangle of a quad covers.
    const tVXColor vertices[3] = {Vertex(p0, colour, 0, 0), Vertex(p1, colour, 1, 0),
                                  Vertex(p2, colour, 1, 1)};
    PushColorVertices(vertices, 3, kTriangle, 3, RENDER_PRIMITIVE_TRILIST, 1, kWorldSpace);
}

void cRender::DrawTriangle3DWorld(const m4x4& world, const tVect3& p0, const tVect3& p1, const tVect3& p2,
                                  unsigned colour)
{
    if (m_nTriangleShader == -1) return;
    SetShader(m_nTriangleShader);
    SetWorld0(world); // before the push, so that a flush draws what came before with its own matrix
    const tVXColor vertices[3] = {Vertex(p0, colour, 0, 0), Vertex(p1, colour, 1, 0),
                                  Vertex(p2, colour, 1, 1)};
    PushColorVertices(vertices, 3, kTriangle, 3, RENDER_PRIMITIVE_TRILIST, 1, kWorldSpaceWithMatrix);
}

// The world-space DrawSprite and DrawLookAtSprite call this twice per quad and leave the test for
// a missing shader to it.
void cRender::DrawTriangle3D(const tVect3& p0, const tVect2& uv0, const tVect3& p1, const tVect2& uv1,
                             const tVect3& p2, const tVect2& uv2, int shader, unsigned colour)
{
    if (shader == -1) return;
    SetShader(shader);
    const tVXColor vertices[3] = {Vertex(p0, colour, uv0.x, uv0.y), Vertex(p1, colour, uv1.x, uv1.y),
                                  Vertex(p2, colour, uv2.x, uv2.y)};
    PushColorVertices(vertices, 3, kTriangle, 3, RENDER_PRIMITIVE_TRILIST, 1, kWorldSpace);
}

// Builds the quad in camera space around the transformed centre, so that it lies parallel to the
// view plane, then takes the corners back to world space, because the batch is pushed as world
// space.
void cRender::DrawPointSprite(const tVect3& position, float size, float angle, unsigned colour,
                              const tRenderRect<float>& uv, int shader)
{
    if (shader == -1) return;
    SetShader(shader);
    const tVect3 centre = position * m_camera.GetViewMatrix();
    // The 135 degrees put corner 0 at left-top when angle is 0. With size 1, c is about -0.71 and
    // s about 0.71, which gives (-0.71, 0.71), (0.71, 0.71), (0.71, -0.71) and (-0.71, -0.71). The
    // size is therefore the distance from centre to corner, and an edge is about 1.41 times as
    // long.
    const float a = (angle + 135.0f) * DEG2RAD;
    const float c = FastCos(a) * size, s = FastSin(a) * size;
    const m4x4& toWorld = m_camera.GetInvViewMatrix();
    const tVect3 corner[4] = {(centre + tVect3(c, s, 0)) * toWorld, (centre + tVect3(s, -c, 0)) * toWorld,
                              (centre + tVect3(-c, -s, 0)) * toWorld, (centre + tVect3(-s, c, 0)) * toWorld};
    tVXColor vertices[4];
    QuadVertices(corner, colour, uv, vertices);
    PushColorVertices(vertices, 4, kQuadFan, 6, RENDER_PRIMITIVE_TRILIST, 2, kWorldSpace);
}

void cRender::DrawLineSprite(const tVect3& p0, const tVect3& p1, float size0, float size1, unsigned colour,
                             const tRenderRect<float>& uv, int shader)
{
    if (shader == -1) return;
    SetShader(shader);
    const m4x4& toCamera = m_camera.GetViewMatrix();
    const m4x4& toWorld = m_camera.GetInvViewMatrix();
    const tVect3 a = p0 * toCamera, b = p1 * toCamera;
    // In camera space the eye is the origin, so a is also the ray from the eye to the first end.
    // The cross product is perpendicular to that ray and to the line, which turns the flat side of
    // the ribbon to the viewer.
    const tVect3 side = Unit(Cross(a, b - a));
    // Each size is a half width: size0 = 1 and size1 = 0.5 give a ribbon 2 wide at p0 that narrows
    // to 1 at p1. In this corner order u runs along the line from p0 to p1 and v runs across it.
    const tVect3 corner[4] = {(a + side * size0) * toWorld, (b + side * size1) * toWorld,
                              (b - side * size1) * toWorld, (a - side * size0) * toWorld};
    tVXColor vertices[4];
    QuadVertices(corner, colour, uv, vertices);
    PushColorVertices(vertices, 4, kQuadFan, 6, RENDER_PRIMITIVE_TRILIST, 2, kWorldSpace);
}

void cRender::DrawSprite(const tVect3& position, const tVect2& size, const tRenderRect<float>& uv, int shader,
                         unsigned colour)
{
    // Here size is the full extent, unlike in DrawPointSprite: a size of (4, 2) reaches 2 to
    // either side of the position and 1 above and below, along the camera's own axes.
    const tVect3 across = m_camera.GetXAxis() * (size.x * 0.5f), up = m_camera.GetYAxis() * (size.y * 0.5f);
    const tVect3 lt = position - across + up, rt = position + across + up;
    const tVect3 rb = position + across - up, lb = position - across - up;
    DrawTriangle3D(lt, {uv.left, uv.top}, rt, {uv.right, uv.top}, rb, {uv.right, uv.bottom}, shader, colour);
    DrawTriangle3D(lt, {uv.left, uv.top}, rb, {uv.right, uv.bottom}, lb, {uv.left, uv.bottom}, shader,
                   colour);
}

void cRender::DrawLookAtSprite(const tVect3& position, const tVect2& size, const tRenderRect<float>& uv,
                               int shader, unsigned colour)
{
    // The quad is set perpendicular to the ray from the camera to the sprite, not to the view
    // direction as in DrawSprite, so turning the camera on the spot does not turn the sprite.
    const tVect3 d = Unit(position - m_camera.GetPosition());
    // A cross product with the world y axis has no y part, so the left and right edges of the
    // sprite are level with each other even when the camera rolls.
    const tVect3 horizontal = Cross(d, yAxis);
    const tVect3 across = horizontal * (size.x * 0.5f), up = Cross(d, horizontal) * (size.y * 0.5f);
    const tVect3 lt = position - across + up, rt = position + across + up;
    const tVect3 rb = position + across - up, lb = position - across - up;
    DrawTriangle3D(lt, {uv.left, uv.top}, rt, {uv.right, uv.top}, rb, {uv.right, uv.bottom}, shader, colour);
    DrawTriangle3D(lt, {uv.left, uv.top}, rb, {uv.right, uv.bottom}, lb, {uv.left, uv.bottom}, shader,
                   colour);
}

// --- screen pixels ---

void cRender::DrawSprite(const tRenderRect<float>& screen, const tRenderRect<float>& uv, int shader,
                         unsigned colour)
{
    if (shader == -1) return;
    // Clipping changes both rectangles, so it works on copies.
    tRenderRect<float> r = screen, t = uv;
    if (m_bClipping)
    {
        const tRenderRect<float>& clip = m_clipRect;
        // A rectangle that only touches the clip edge passes this test. Past it, a left side
        // outside the clip still has its right side at or beyond clip.left, so the width divided
        // by below is above zero.
        if (r.right < clip.left || r.left > clip.right || r.bottom < clip.top || r.top > clip.bottom) return;
        // Each side moved onto the rectangle takes its texture coordinate along in proportion.
        if (r.left < clip.left)
        {
            // The texture side has to move before r.left, since the proportion needs the old
            // width. For a rectangle from 0 to 100 with u from 0 to 1 and clip.left at 25, t.left
            // becomes 0.25 and then r.left becomes 25.
            t.left += (t.right - t.left) * (clip.left - r.left) / (r.right - r.left);
            r.left = clip.left;
        }
        if (r.right > clip.right)
        {
            // Works on the rectangle as the left side has left it. Continuing with 25 to 100, u
            // from 0.25 to 1 and clip.right at 75, t.right loses 0.75 * 25 / 75 = 0.25 and ends at
            // 0.75.
            t.right -= (t.right - t.left) * (r.right - clip.right) / (r.right - r.left);
            r.right = clip.right;
        }
        if (r.top < clip.top)
        {
            t.top += (t.bottom - t.top) * (clip.top - r.top) / (r.bottom - r.top);
            r.top = clip.top;
        }
        if (r.bottom > clip.bottom)
        {
            t.bottom -= (t.bottom - t.top) * (r.bottom - clip.bottom) / (r.bottom - r.top);
            r.bottom = clip.bottom;
        }
    }
    SetShader(shader);
    const tVect3 corner[4] = {ScreenToCamera(r.left, r.top), ScreenToCamera(r.right, r.top),
                              ScreenToCamera(r.right, r.bottom), ScreenToCamera(r.left, r.bottom)};
    tVXColor vertices[4];
    QuadVertices(corner, colour, t, vertices);
    PushColorVertices(vertices, 4, kQuadScreen, 6, RENDER_PRIMITIVE_TRILIST, 2, kCameraSpace);
}

void cRender::Push2DLine(const tVect2& p0, const tVect2& p1, unsigned colour0, unsigned colour1)
{
    if (m_nLineShader == -1) return;
    tVect2 a = p0, b = p1;
    // Clips the copies a and b. A line rejected here returns before SetShader, so it leaves the
    // shader state untouched.
    if (m_bClipping && !ClipLine2D(a, b)) return;
    SetShader(m_nLineShader);
    // Both ends share texture coordinate (0, 0), so along the line only the colour varies, from
    // colour0 to colour1.
    const tVXColor vertices[2] = {Vertex(ScreenToCamera(a.x, a.y), colour0, 0, 0),
                                  Vertex(ScreenToCamera(b.x, b.y), colour1, 0, 0)};
    PushColorVertices(vertices, 2, kLine, 2, RENDER_PRIMITIVE_LINELIST, 1, kCameraSpace);
}

void cRender::DrawLine2D(const tVect2& p0, const tVect2& p1, unsigned colour)
{
    Push2DLine(p0, p1, colour, colour);
}

void cRender::DrawLine2D(const tVect2& p0, const tVect2& p1, unsigned colour, unsigned colour2)
{
    Push2DLine(p0, p1, colour, colour2);
}

void cRender::DrawTriangle2D(const tVect2& p0, const tVect2& p1, const tVect2& p2, unsigned colour)
{
    // The overload tests m_nTriangleShader for -1, so no test is needed here.
    DrawTriangle2D(p0, p1, p2, {0, 0}, {1, 0}, {1, 1}, m_nTriangleShader, colour);
}

// Converts each point from pixels to camera space and does no clipping of its own, unlike
// DrawSprite and Push2DLine.
void cRender::DrawTriangle2D(const tVect2& p0, const tVect2& p1, const tVect2& p2, const tVect2& uv0,
                             const tVect2& uv1, const tVect2& uv2, int shader, unsigned colour)
{
    if (shader == -1) return;
    SetShader(shader);
    const tVXColor vertices[3] = {Vertex(ScreenToCamera(p0.x, p0.y), colour, uv0.x, uv0.y),
                                  Vertex(ScreenToCamera(p1.x, p1.y), colour, uv1.x, uv1.y),
                                  Vertex(ScreenToCamera(p2.x, p2.y), colour, uv2.x, uv2.y)};
    PushColorVertices(vertices, 3, kTriangle, 3, RENDER_PRIMITIVE_TRILIST, 1, kCameraSpace);
}

void cRender::DrawBar(const tRenderRect<float>& screen, unsigned colour)
{
    // Going through the sprite gives the bar the same clipping and the same test for a missing
    // shader. The texture rectangle covers the left-top quarter of the texture.
    DrawSprite(screen, tRenderRect<float>{0.0f, 0.0f, 0.5f, 0.5f}, m_nTriangleShader, colour);
}
