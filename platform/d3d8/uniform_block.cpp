// The GLSL twins of tVertexUniforms and tPixelUniforms; each changes with its struct.
#include "d3d8/uniform_block.h"

namespace platform::d3d8
{
const char* const kVertexUniformsGlsl = R"(layout(std140, binding = 0) uniform FixedVertex
{
    mat4 uWorldViewProjection;
    mat4 uWorldView;
    vec4 uScreenScale;
    vec4 uScreenOffset;
    vec4 uClipAdjust;
    vec4 uFogRange;
    mat4 uNormalMatrix;
    vec4 uAmbient;
    vec4 uMaterialDiffuse;
    vec4 uMaterialAmbient;
    vec4 uMaterialSpecular;
    vec4 uMaterialEmissive;
    vec4 uMaterialPower;
    vec4 uLightDiffuse[4];
    vec4 uLightSpecular[4];
    vec4 uLightAmbient[4];
    vec4 uLightPosition[4];
    vec4 uLightDirection[4];
    vec4 uLightAttenuation[4];
    vec4 uLightSpot[4];
    mat4 uWorldView1;
    mat4 uNormalMatrix1;
    mat4 uProjection;
    mat4 uTextureMatrix[8];
};
)";

const char* const kPixelUniformsGlsl = R"(layout(std140, binding = 2) uniform FixedPixel
{
    vec4 uTextureFactor;
    vec4 uAlphaReference;
    vec4 uFogColour;
    vec4 uBumpMatrix[8];
    vec4 uBumpLuminance[8];
};
)";
} // namespace platform::d3d8
