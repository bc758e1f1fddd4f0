// A device that draws nothing but records what the level's sky, rain, shadows and decals hand it
// (buffer draws with the fog state, and every flushed batch with its vertices), a shader manager
// with shaders a test names, and a camera a test places.
#pragma once

#include "quorblet/render_camera.h"
#include "quorblet/render_null.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test
{
class cFrameRecorder : public cRenderNULL
{
public:
    using cRenderNULL::DrawBuffer;
    struct tBufferDraw
    {
        int shader;
        bool fog;
        tVect3 origin;
        tVXBsp firstVertex; // read through the buffer's source, as shader deforms read it
    };
    struct tBatch
    {
        int shader;
        _tRenderVertexType type;
        int vertices, indices;
        std::vector<uint8_t> vertexBytes;
        std::vector<uint16_t> indexList;
        m4x4 world;
    };
    void DrawBuffer(int vertexBuffer, int, const m4x4& world, int shader, int, _tRenderPrimitive) override
    {
        tBufferDraw draw{shader, GetFog() != 0, tVect3(world[3][0], world[3][1], world[3][2]), {}};
        cRenderBuffer* buffer = GetBuffer(vertexBuffer);
        if (buffer && buffer->GetType() == RENDER_BUFFER_BSP && buffer->GetSource() && buffer->GetSize() > 0)
            std::memcpy(&draw.firstVertex, buffer->GetSource(), sizeof(tVXBsp));
        bufferDraws.push_back(draw);
    }
    void Flush() override
    {
        if (GetBatchPrimitiveCount())
        {
            const uint8_t* bytes = GetBatchVertices();
            batches.push_back(
                {GetBatchShader(), GetBatchVertexType(), GetBatchVertexCount(), GetBatchIndexCount(),
                 std::vector<uint8_t>(bytes, bytes + GetBatchVertexBytes()),
                 std::vector<uint16_t>(GetBatchIndices(), GetBatchIndices() + GetBatchIndexCount()),
                 GetBatchWorld()});
        }
        cRenderNULL::Flush();
    }
    // The vertices of every recorded batch of the type, in order.
    template <class V> std::vector<V> Vertices(_tRenderVertexType type) const
    {
        std::vector<V> out;
        for (const tBatch& batch : batches)
            if (batch.type == type)
                for (int i = 0; i < batch.vertices; ++i)
                {
                    V v;
                    std::memcpy(&v, batch.vertexBytes.data() + size_t(i) * sizeof(V), sizeof(V));
                    out.push_back(v);
                }
        return out;
    }
    std::vector<tBufferDraw> bufferDraws;
    std::vector<tBatch> batches;
};

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaders = std::make_unique<cShaderManager>();
        shaderManager = shaders.get();
        tRenderParam params{};
        params.word[5] = 1; // windowed
        ASSERT_EQ(1, device.Init(nullptr, params));
        render = &device;
        textureManager = &textures;
    }
    void TearDown() override
    {
        textureManager = nullptr;
        render = nullptr;
        device.Close();
        shaderManager = nullptr;
        shaders.reset();
    }
    // Defines the shader; with load, loads it and returns its index.
    int Shader(const std::string& name, bool load = true)
    {
        shaders->ExecuteBuffer(("function " + name + "() BeginShader(); EndShader(); end").c_str());
        return load ? shaders->LoadShader(name.c_str()) : -1;
    }
    void Look(const tVect3& from, const tVect3& to)
    {
        camera.SetProjection(90.0f, 0.75f, 1.0f, 0.1f, 500.0f);
        camera.SetPosRot(from, to, 0.0f);
        device.SetCamera(camera);
    }

    std::unique_ptr<cShaderManager> shaders;
    cFrameRecorder device;
    cTextureManager textures;
    cRenderCamera camera;
};
} // namespace test
