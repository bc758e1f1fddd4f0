// What the render core's pools, built at library load before any other static object, are for:
// each pooled class takes cells of a pool of its own, named after it and big enough for it, so
// that `new` never falls back to a base class's smaller cells; and they are built by one file, so
// that their order (and the memory report's) does not follow the linker's placing of files.
#include "quorblet/mem_free_list_allocator.h"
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct tPooledClass
{
    std::string name;
    const cMemFreeListAllocator* pool;
    size_t size;
    size_t alignment;
};

template <class... Classes> std::vector<tPooledClass> PooledClasses(const char* names)
{
    std::vector<tPooledClass> classes = {{{}, &Classes::m_allocator, sizeof(Classes), alignof(Classes)}...};
    for (tPooledClass& pooled : classes)
    {
        const size_t length = std::strcspn(names, ", ");
        pooled.name.assign(names, length);
        names += length + std::strspn(names + length, ", ");
    }
    return classes;
}

// The list of classes, spelt once for the compiler and once for the names.
#define QB_POOLED_CLASSES(...) PooledClasses<__VA_ARGS__>(#__VA_ARGS__)

const std::vector<tPooledClass>& RenderCoreClasses()
{
    static const std::vector<tPooledClass> classes = QB_POOLED_CLASSES(
        cRenderBuffer, cRenderParticleTank, cRenderPipelineParam, cRenderPipelineScriptParam, cShaderFunction,
        cShaderFunctionConstant, cShaderFunctionSin, cShaderFunctionTriangle, cShaderFunctionSquare,
        cShaderFunctionSawTooth, cShaderFunctionInvSawTooth, cShaderFunctionTime, cShaderFunctionDoubleSin,
        cShaderFunctionKeyFrame, cShaderFunctionTable, cShaderFunctionWave, cShaderFunctionDist,
        cShaderFunctionWaveUV, cShaderFunctionDistUV, cShaderFunctionSinParam, cShaderFunctionTriangleParam,
        cShaderFunctionSquareParam, cShaderFunctionSawToothParam, cShaderFunctionInvSawToothParam,
        cShaderFunctionParam, cShaderFunctionDoubleSinParam, cShaderFunctionKeyFrameParam,
        cShaderFunctionTableParam, cShaderFunctionWaveParam, cShaderFunctionDistParam,
        cShaderFunctionWaveUVParam, cShaderFunctionDistUVParam, cShaderFunctionComplex, cShaderFunctionMatrix,
        cShaderFunctionMatrixScale, cShaderFunctionMatrixRotate, cShaderFunctionMatrixTranslate,
        cShaderFunctionMatrixCascade, cShaderFunctionVector, cTexture, cShader, cShaderPass, cShaderStage,
        cShaderTexture, cShaderBlend, cShaderColorGen, cShaderVertexDeformation, cShaderTextureDeformation,
        cShaderTextureDeformationRotate, cShaderTextureDeformationScale, cShaderTextureDeformationTranslate,
        cShaderTextureDeformationTextureMatrix, cShaderTextureDefTexProjMat,
        cShaderTextureDefTexProjMatCurCam);
    return classes;
}

TEST(RenderRegistrations, EveryPooledClassHasAPoolOfItsOwnThatFitsIt)
{
    for (const tPooledClass& pooled : RenderCoreClasses())
    {
        EXPECT_EQ(pooled.pool->GetHeapName(), pooled.name);
        EXPECT_GE(pooled.pool->GetElementSize(), pooled.size) << pooled.name;
        EXPECT_GE(pooled.pool->GetAlignment(), std::max<size_t>(pooled.alignment, 4)) << pooled.name;
    }
}

TEST(RenderRegistrations, TheCorePoolsAreBuiltTogetherByOneFile)
{
    std::vector<bool> isCorePool;
    cMemFreeListAllocator::m_FreeListAllocatorList.ForEach(
        [&](cMemFreeListAllocator& pool)
        {
            const auto& classes = RenderCoreClasses();
            isCorePool.push_back(std::any_of(classes.begin(), classes.end(),
                                             [&](const tPooledClass& pooled)
                                             { return pooled.pool == &pool; }));
        });
    const auto first = std::find(isCorePool.begin(), isCorePool.end(), true);
    const auto last = std::find(first, isCorePool.end(), false);
    EXPECT_EQ(size_t(last - first), RenderCoreClasses().size());
    EXPECT_EQ(std::find(last, isCorePool.end(), true), isCorePool.end())
        << "a core pool built apart from the rest";
}
} // namespace
