// The GLSL twins of tVertexUniforms and tPixelUniforms (each changes with its struct), and
// giving a program its pixel uniforms.
#include "d3d8/uniform_block.h"

namespace platform::d3d8
{
// Every member is a mat4 or vec4, so std140 adds no padding and each offset is the sum of the
// sizes before it: uScreenScale starts at 128 after two matrices, uNormalMatrix at 192 after four
// more vectors. A member added or moved on one side alone shifts all that follow.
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

const char* const kPixelUniformsGlsl = R"(uniform vec4 uTextureFactor;
uniform vec4 uAlphaReference;
uniform vec4 uFogColour;
uniform vec4 uBumpMatrix[8];
uniform vec4 uBumpLuminance[8];
)";

// FindPixelLocations looks the constants up under this name, so a program has to declare its array
// with it.
const char* const kPixelConstantsName = "uPixelConst";

// GL answers -1 for a uniform the program does not declare or use, and Upload skips those, so one
// set of locations suits programs that read different values.
tPixelLocations FindPixelLocations(GLuint program)
{
    tPixelLocations at;
    at.textureFactor = glGetUniformLocation(program, "uTextureFactor");
    at.alphaReference = glGetUniformLocation(program, "uAlphaReference");
    at.fogColour = glGetUniformLocation(program, "uFogColour");
    at.bumpMatrix = glGetUniformLocation(program, "uBumpMatrix");
    at.bumpLuminance = glGetUniformLocation(program, "uBumpLuminance");
    at.constants = glGetUniformLocation(program, kPixelConstantsName);
    return at;
}

namespace
{
// An array the linker shortened (its unread tail dropped) takes only the elements it kept.
void Upload(GLuint program, GLint location, const float* values, UINT count)
{
    // The program is named in the call, so it need not be the current one.
    if (location >= 0) glProgramUniform4fv(program, location, GLsizei(count), values);
}
} // namespace

void UploadPixelValues(GLuint program, const tPixelLocations& at, const tPixelUniforms& values)
{
    Upload(program, at.textureFactor, values.textureFactor, 1);
    Upload(program, at.alphaReference, values.alphaReference, 1);
    Upload(program, at.fogColour, values.fogColour, 1);
    // The first row's address stands for the whole array: 8 rows of 4 floats lie end to end.
    Upload(program, at.bumpMatrix, values.bumpMatrix[0], 8);
    Upload(program, at.bumpLuminance, values.bumpLuminance[0], 8);
}

void UploadPixelConstants(GLuint program, const tPixelLocations& at, const float (*constants)[4], UINT count)
{
    // Registers are sent from c0 upwards, so constants must hold at least count rows.
    Upload(program, at.constants, constants[0], count);
}
} // namespace platform::d3d8
