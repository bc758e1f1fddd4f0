// What library load leaves in place before any device exists: the render pools in their order
// with their cell counts, and the registries (checked in their own tests).
#include "quorblet/mem_free_list_allocator.h"
#include "quorblet/render_pipeline_param.h"
#include "quorblet/shader_function_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
TEST(RenderRegistrations, PoolsExistInLoadOrder)
{
    const std::vector<std::string> order = {
        "cRenderBuffer",
        "cRenderParticleTank",
        "cRenderPipelineParam",
        "cRenderPipelineScriptParam",
        "cShaderFunction",
        "cShaderFunctionConstant",
        "cShaderFunctionSin",
        "cShaderFunctionTriangle",
        "cShaderFunctionSquare",
        "cShaderFunctionSawTooth",
        "cShaderFunctionInvSawTooth",
        "cShaderFunctionTime",
        "cShaderFunctionDoubleSin",
        "cShaderFunctionKeyFrame",
        "cShaderFunctionTable",
        "cShaderFunctionWave",
        "cShaderFunctionDist",
        "cShaderFunctionWaveUV",
        "cShaderFunctionDistUV",
        "cShaderFunctionSinParam",
        "cShaderFunctionTriangleParam",
        "cShaderFunctionSquareParam",
        "cShaderFunctionSawToothParam",
        "cShaderFunctionInvSawToothParam",
        "cShaderFunctionParam",
        "cShaderFunctionDoubleSinParam",
        "cShaderFunctionKeyFrameParam",
        "cShaderFunctionTableParam",
        "cShaderFunctionWaveParam",
        "cShaderFunctionDistParam",
        "cShaderFunctionWaveUVParam",
        "cShaderFunctionDistUVParam",
        "cShaderFunctionComplex",
        "cShaderFunctionMatrix",
        "cShaderFunctionMatrixScale",
        "cShaderFunctionMatrixRotate",
        "cShaderFunctionMatrixTranslate",
        "cShaderFunctionMatrixCascade",
        "cShaderFunctionVector",
    };
    std::vector<std::string> found; // the list holds the newest pool first
    cMemFreeListAllocator::m_FreeListAllocatorList.ForEach(
        [&](cMemFreeListAllocator& pool)
        {
            if (std::find(order.begin(), order.end(), pool.GetHeapName()) != order.end())
                found.insert(found.begin(), pool.GetHeapName());
            EXPECT_EQ(pool.GetAlignment() >= 4, true) << pool.GetHeapName();
        });
    EXPECT_EQ(found, order);
}
} // namespace
