// A shadow's frame, its orthographic light camera and texture matrices.
#include "quorblet/decal_shadow_maps.h"

#include "quorblet/bsp_tree.h" // tShadowData
#include "quorblet/render_camera.h"

#include <cmath>
#include <cstdio>

namespace
{
// Column c of M maps p to dot(p - origin, axis) * scale + offset.
void SetColumn(m4x4& m, int c, const tVect3& origin, const tVect3& axis, float scale, float offset)
{
    m[0][c] = axis.x * scale;
    m[1][c] = axis.y * scale;
    m[2][c] = axis.z * scale;
    // Subtracting the origin's own share lets a plain point times the matrix measure from the
    // origin.
    m[3][c] = offset - Dot(origin, axis) * scale;
}
} // namespace

tShadowFrame ShadowFrameOfData(const tShadowData& data)
{
    return {data.centre, data.axisU, data.axisV, data.dir, data.width, data.height};
}

m4x4 ShadowTextureMatrix(const tShadowFrame& frame)
{
    m4x4 m = o4x4;
    // The origin lands at 0.5, the middle of the texture. With a width of 4, a point 2 units along
    // axisU gives 2 / 4 + 0.5 = 1, the edge.
    SetColumn(m, 0, frame.origin, frame.axisU, 1.0f / frame.width, 0.5f);
    // The axis is negated so that v falls as a point moves along axisV.
    SetColumn(m, 1, frame.origin, frame.axisV * -1.0f, 1.0f / frame.height, 0.5f);
    SetColumn(m, 2, frame.origin, frame.direction, 1.0f, 0.0f);
    m[3][3] = 1.0f;
    return m;
}

m4x4 ShadowFadeMatrix(const tShadowFrame& frame, float distance)
{
    m4x4 m = ShadowTextureMatrix(frame);
    // Replaces u with depth along the light: 0 at the origin and 1 at the given distance, which
    // must not be 0.
    SetColumn(m, 0, frame.origin, frame.direction, 1.0f / distance, 0.0f);
    return m;
}

void SetShadowCamera(cRenderCamera& camera, const tShadowFrame& frame)
{
    camera.SetParallelPosAndRot(frame.width, frame.height, frame.origin, frame.direction, frame.axisV);
}

tVect3 BoxCorner(const tAABB& box, int octant)
{
    // Bits 1, 2 and 4 of the octant choose the maximum in x, y and z, so octant 5 is max x, min y,
    // max z.
    return {(octant & 1) ? box.max.x : box.min.x, (octant & 2) ? box.max.y : box.min.y,
            (octant & 4) ? box.max.z : box.min.z};
}

// The two corners along the direction project inside the other six, so they are left out.
int ShadowBoxInSquare(const tAABB& box, const m4x4& projection, const tVect3& direction)
{
    const int along = VectOct(direction);
    // The limits start inside out, so the first corner tested sets all four.
    float minU = 1e30f, maxU = -1e30f, minV = 1e30f, maxV = -1e30f;
    for (int corner = 0; corner < 8; ++corner)
    {
        // XOR with 7 flips all three bits and gives the opposite corner, such as 2 for 5.
        if (corner == along || corner == (7 ^ along)) continue;
        const tVect3 p = BoxCorner(box, corner) * projection;
        minU = std::fmin(minU, p.x);
        maxU = std::fmax(maxU, p.x);
        minV = std::fmin(minV, p.y);
        maxV = std::fmax(maxV, p.y);
    }
    // Compares the projected bounds with the unit square; merely touching an edge does not count,
    // and depth is not looked at.
    return maxU > 0.0f && minU < 1.0f && maxV > 0.0f && minV < 1.0f;
}

std::string ShadowMapShaderText(int index, int resolution)
{
    char description[128];
    // The index goes into both the texture and the function name, so each map gets its own pair:
    // index 3 gives RenderIn2Texture3 and RenderIn2Shader3.
    std::snprintf(description, sizeof description,
                  "* Type: TargetTexture Format: Texture Name: RenderIn2Texture%d Width: %d Height: %d",
                  index, resolution, resolution);
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "function "
        "RenderIn2Shader%d()BeginShader();BeginPass();Cull(SHADER_NONE);ZWriteDisable();BeginStage();"
        "Texture(\"%s\");AlphaSource();ColorGen(SHADER_CUSTOM);NoMipMap();ColorGen(SHADER_CUSTOM);"
        "AddressMode(SHADER_CLAMP);MappingSource(SHADER_WORLD_POS);TextureMatrix(0,0,0,1,1,1,0,0,0);EndStage("
        ");"
        "BeginStage();Texture(\"textures/"
        "ShdBackPrj_X5.tga\");AlphaSource();NoMipMap();AddressMode(SHADER_CLAMP);"
        "MappingSource(SHADER_WORLD_POS);TextureMatrix(0,0,0,1,1,1,0,0,0);StageOp(SHADER_MODULATE);EndStage()"
        ";"
        "BeginBlend(SHADER_BLEND+SHADER_ALPHATEST);AlphaCompare(1);EndBlend();EndPass();EndShader();end;",
        index, description);
    return text;
}
