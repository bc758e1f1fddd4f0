// The GLSL twin of tUniformBlock; the two change together.
#include "d3d8/uniform_block.h"

namespace platform::d3d8
{
const char* const kUniformBlockGlsl = R"(layout(std140, binding = 0) uniform FixedFunction
{
    mat4 uWorldViewProjection;
    mat4 uWorldView;
    vec4 uScreenScale;
    vec4 uScreenOffset;
    vec4 uClipAdjust;
    vec4 uTextureFactor;
    vec4 uAlphaReference;
    vec4 uFogColour;
    vec4 uFogRange;
};
)";
} // namespace platform::d3d8
