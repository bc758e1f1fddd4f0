// The two ways a sky face reaches the device: render buffers, or the layered-sky pipeline's stream
// data when the face's shader belongs to that pipeline.
#pragma once

#include "quorblet/bsp_sky.h"
#include "quorblet/render_types.h"

#include <cstdint>
#include <vector>

class cSkyBufferFace : public cSkyFace
{
public:
    using cSkyFace::cSkyFace;
    ~cSkyBufferFace() override;
    int Create(const tSkyVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount) override;
    void Draw(int dayTime, float fogFactor, float stormFactor) const override;

private:
    std::vector<tVXBsp> m_vertices;
    std::vector<uint16_t> m_indices;
    int m_vertexBuffer = -1;
    int m_indexBuffer = -1;
};

class cSkyPipelineFace : public cSkyFace
{
public:
    using cSkyFace::cSkyFace;
    ~cSkyPipelineFace() override;
    int Create(const tSkyVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount) override;
    void Draw(int dayTime, float fogFactor, float stormFactor) const override;

private:
    cRSDGeometry* m_geometry = nullptr;
};

// The face kind for a loaded shader: the pipeline face when the shader draws through the layered
// sky and the device offers it, else the buffer face.
std::unique_ptr<cSkyFace> MakeSkyFace(int shader);
