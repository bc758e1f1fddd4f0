// The named pools of the render core's pooled classes. They are all defined here, in this order,
// so that the order in which the library builds them does not depend on the order in which the
// linker places the static initialisers of other files.
#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/render_resources.h"
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_function_complex.h"
#include "quorblet/shader_function_kinds.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture.h"

// Cells per block of each family.
#define QB_RENDER_POOL(Class) QB_DEFINE_CLASS_POOL(Class, 128, 4)
// Same as the macro above but with 16 cells per block in place of 128, so a class in this family
// takes up less memory when only a few of its objects exist.
#define QB_SHADER_FUNCTION_POOL(Class) QB_DEFINE_CLASS_POOL(Class, 16, 4)

// C++ runs the initialisers of one file in the order of definition, so the order of these lines is
// the order in which the pools are built. Moving a line changes that order for its neighbours as
// well.
QB_RENDER_POOL(cRenderBuffer);
QB_RENDER_POOL(cRenderParticleTank);
QB_RENDER_POOL(cRenderPipelineParam);
QB_RENDER_POOL(cRenderPipelineScriptParam);

// Each function class has a line of its own, so the kinds do not share cells. A new pooled kind
// needs its own line here.
QB_SHADER_FUNCTION_POOL(cShaderFunction);
QB_SHADER_FUNCTION_POOL(cShaderFunctionConstant);
QB_SHADER_FUNCTION_POOL(cShaderFunctionSin);
QB_SHADER_FUNCTION_POOL(cShaderFunctionTriangle);
QB_SHADER_FUNCTION_POOL(cShaderFunctionSquare);
QB_SHADER_FUNCTION_POOL(cShaderFunctionSawTooth);
QB_SHADER_FUNCTION_POOL(cShaderFunctionInvSawTooth);
QB_SHADER_FUNCTION_POOL(cShaderFunctionTime);
QB_SHADER_FUNCTION_POOL(cShaderFunctionDoubleSin);
QB_SHADER_FUNCTION_POOL(cShaderFunctionKeyFrame);
QB_SHADER_FUNCTION_POOL(cShaderFunctionTable);
QB_SHADER_FUNCTION_POOL(cShaderFunctionWave);
QB_SHADER_FUNCTION_POOL(cShaderFunctionDist);
QB_SHADER_FUNCTION_POOL(cShaderFunctionWaveUV);
QB_SHADER_FUNCTION_POOL(cShaderFunctionDistUV);
// The Param classes are separate types with separate pools. A kind that exists in both forms, such
// as Sin, therefore appears twice, while Constant and Time have one line each.
QB_SHADER_FUNCTION_POOL(cShaderFunctionSinParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionTriangleParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionSquareParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionSawToothParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionInvSawToothParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionDoubleSinParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionKeyFrameParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionTableParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionWaveParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionDistParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionWaveUVParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionDistUVParam);
QB_SHADER_FUNCTION_POOL(cShaderFunctionComplex);
QB_SHADER_FUNCTION_POOL(cShaderFunctionMatrix);
QB_SHADER_FUNCTION_POOL(cShaderFunctionMatrixScale);
QB_SHADER_FUNCTION_POOL(cShaderFunctionMatrixRotate);
QB_SHADER_FUNCTION_POOL(cShaderFunctionMatrixTranslate);
QB_SHADER_FUNCTION_POOL(cShaderFunctionMatrixCascade);
QB_SHADER_FUNCTION_POOL(cShaderFunctionVector);

// The device that draws nothing defines separate pools for its own texture, shader and pass
// classes, so this line and those for cShader and cShaderPass serve the classes named here only.
QB_RENDER_POOL(cTexture);

QB_RENDER_POOL(cShader);
QB_RENDER_POOL(cShaderPass);
QB_RENDER_POOL(cShaderStage);
QB_RENDER_POOL(cShaderTexture);
QB_RENDER_POOL(cShaderBlend);
QB_RENDER_POOL(cShaderColorGen);
// The deformations use 32 cells per block, a count that neither family macro offers, so they call
// the defining macro directly.
QB_DEFINE_CLASS_POOL(cShaderVertexDeformation, 32, 4);
QB_DEFINE_CLASS_POOL(cShaderTextureDeformation, 32, 4);
QB_DEFINE_CLASS_POOL(cShaderTextureDeformationRotate, 32, 4);
QB_DEFINE_CLASS_POOL(cShaderTextureDeformationScale, 32, 4);
QB_DEFINE_CLASS_POOL(cShaderTextureDeformationTranslate, 32, 4);
QB_DEFINE_CLASS_POOL(cShaderTextureDeformationTextureMatrix, 32, 4);
QB_DEFINE_CLASS_POOL(cShaderTextureDefTexProjMat, 32, 4);
QB_DEFINE_CLASS_POOL(cShaderTextureDefTexProjMatCurCam, 32, 4);
