// Sky faces on the device: buffers drawn at the camera, or layered-sky stream data.
#include "bsp_sky_faces.h"

#include "quorblet/render.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

#include <cstring>

// The face takes over one hold on the shader handle, and its destructor gives it back to the
// manager.
cSkyFace::cSkyFace(int shader) : m_shader(shader)
{
    m_bound.Init();
}

cSkyFace::~cSkyFace()
{
    // The manager pointer is checked because a face may be destroyed when there is no manager any
    // more.
    if (m_shader != -1 && shaderManager) shaderManager->DeleteShader(m_shader);
}

void cSkyFace::SetBound(const tSkyVertex* vertices, int vertexCount)
{
    m_bound.Init();
    for (int i = 0; i < vertexCount; ++i)
        m_bound.Add(vertices[i].pos);
}

cSkyBufferFace::~cSkyBufferFace()
{
    // This runs before the source arrays and the base class are destroyed, so the buffers go
    // before the data they read and before the shader is released.
    if (!render) return;
    if (m_vertexBuffer != -1) render->DeleteBuffer(m_vertexBuffer);
    if (m_indexBuffer != -1) render->DeleteBuffer(m_indexBuffer);
}

int cSkyBufferFace::Create(const tSkyVertex* vertices, int vertexCount, const uint16_t* indices,
                           int indexCount)
{
    // Set before anything can fail, so cSky::FaceVisible has a real bound to test even for a face
    // without buffers.
    SetBound(vertices, vertexCount);
    if (!render) return 0;
    // The device keeps reading the sources (shader deforms, debug normals): they live as long as the buffers.
    m_vertices.resize(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        const tSkyVertex& s = vertices[i];
        // The sky uses no lighting normal, so it is zero. The second pair of coordinates carries
        // the cloud layer.
        m_vertices[size_t(i)] = tVXBsp(s.pos, tVect3(0, 0, 0), s.u, s.v, s.cloudU, s.cloudV);
    }
    m_indices.assign(indices, indices + indexCount);
    m_vertexBuffer = render->CreateBuffer(RENDER_BUFFER_BSP, m_vertices.data(), vertexCount);
    m_indexBuffer = render->CreateBuffer(RENDER_BUFFER_INDEX, m_indices.data(), indexCount);
    // Both buffers are needed; with one missing, Draw does nothing and the destructor deletes the
    // one that was made.
    return m_vertexBuffer != -1 && m_indexBuffer != -1;
}

void cSkyBufferFace::Draw(int, float, float) const
{
    if (!render || m_vertexBuffer == -1 || m_indexBuffer == -1) return;
    m4x4 world = i4x4;
    const tVect3 eye = render->GetCameraPos();
    // The matrix holds just a shift to the camera, with no turn. The sky keeps its compass
    // directions while the viewer can never get closer to it.
    world[3][0] = eye.x;
    world[3][1] = eye.y;
    world[3][2] = eye.z;
    render->DrawBuffer(m_vertexBuffer, m_indexBuffer, world, GetShader());
}

cSkyPipelineFace::~cSkyPipelineFace()
{
    // The stream data goes back through rsdManager, and a face whose Create failed has none to
    // return.
    if (m_geometry && rsdManager) rsdManager->DeleteStreamData(m_geometry);
}

int cSkyPipelineFace::Create(const tSkyVertex* vertices, int vertexCount, const uint16_t* indices,
                             int indexCount)
{
    SetBound(vertices, vertexCount);
    cPipelineInterfaceASky* sky = cPipelineInterfaceASky::m_pInstance;
    if (!sky) return 0;
    // The pipeline copies what it needs; the source is only read during the call.
    std::vector<tSkyVertex> vertexCopy(vertices, vertices + vertexCount);
    std::vector<uint16_t> indexCopy(indices, indices + indexCount);
    // The source takes writable pointers, hence the copies of the const input. Reading the
    // vertices as floats relies on tSkyVertex being laid out as plain floats without gaps.
    tRSDASkySource source{reinterpret_cast<float*>(vertexCopy.data()), vertexCount, indexCopy.data(),
                          indexCount};
    m_geometry = sky->CreateRSD(&source);
    return m_geometry != nullptr;
}

void cSkyPipelineFace::Draw(int dayTime, float fogFactor, float stormFactor) const
{
    cShader* shader = shaderManager ? shaderManager->GetShader(GetShader()) : nullptr;
    if (!m_geometry || !shader) return;
    // The time of day is set and applied before the geometry is drawn, since the shader is shared
    // state and could hold another value.
    shader->SetParam(static_cast<float>(dayTime));
    shader->ApplyParam();
    if (unsigned char* zone = shader->GetRenderPipelineMemZone(0))
    {
        // The zone is raw bytes: the fog factor goes in the first four and the storm factor in the
        // next four. A pipeline without a zone is still drawn.
        std::memcpy(zone, &fogFactor, sizeof(float));
        std::memcpy(zone + 4, &stormFactor, sizeof(float));
    }
    m_geometry->Draw(GetShader(), nullptr, nullptr, nullptr);
}

std::unique_ptr<cSkyFace> MakeSkyFace(int shader)
{
    const cShader* loaded = shaderManager ? shaderManager->GetShader(shader) : nullptr;
    const cRenderPipeline* pipeline = loaded ? loaded->GetRenderPipeline() : nullptr;
    cPipelineInterfaceASky* sky = cPipelineInterfaceASky::m_pInstance;
    // Stream data suits only the layered-sky pipeline, so the shader's own pipeline must use that
    // very interface. Any other shader, or a missing manager or pipeline, falls back to plain
    // buffers.
    if (sky && pipeline && pipeline->GetPipelineInterface() == sky)
        return std::make_unique<cSkyPipelineFace>(shader);
    return std::make_unique<cSkyBufferFace>(shader);
}
