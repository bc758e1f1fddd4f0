// cBspModel and the render core: its render buffers and shaders, and drawing from the buffers when
// the device has hardware transform, else mesh by mesh with the model's alpha on mesh-vertex
// meshes. Kept apart from the level's records, whose vertex record the render core also names.
#include "quorblet/bsp_model.h"

#include "quorblet/render.h"
#include "quorblet/render_color.h"
#include "quorblet/shader_manager.h"

// Owns the render buffers of a brush model and draws its meshes and decals. CreateBuffers fills
// m_buffers in step with m_meshes when the device has hardware transform; otherwise the list stays
// empty and Draw sends the meshes one by one through DrawMesh. The destructor gives back the
// handles that were made, which needs the render core to be still there.
cBspModel::~cBspModel()
{
    if (!render) return;
    for (const tMeshBuffers& buffers : m_buffers)
        for (int handle : {buffers.vertexBuffer, buffers.indexBuffer})
            if (handle >= 0) render->DeleteBuffer(handle);
}

// Call it once for a set of meshes: existing handles are overwritten, not released. Meshes must
// keep their order afterwards, because Draw takes index counts from m_meshes by the same k.
void cBspModel::CreateBuffers()
{
    if (!render || !render->GetCapability().word[RENDER_CAP_TNL]) return;
    m_buffers.resize(m_meshes.size());
    for (size_t k = 0; k < m_meshes.size(); ++k)
    {
        tBrushModelMesh& mesh = m_meshes[k];
        // A mesh without vertices or indices gets no buffers; its entry keeps its initial values.
        if (!mesh.vertexCount || mesh.indices.empty()) continue;
        tMeshBuffers& buffers = m_buffers[k];
        buffers.shader = mesh.shader;
        buffers.vertexBuffer =
            render->CreateBuffer(mesh.kind == BRUSH_MESH_VERTS ? RENDER_BUFFER_MESH : RENDER_BUFFER_BSP,
                                 mesh.vertices.data(), mesh.vertexCount);
        buffers.indexBuffer = render->CreateBuffer(RENDER_BUFFER_INDEX, mesh.indices.data(),
                                                   static_cast<int>(mesh.indices.size()));
    }
}

// A number the manager does not know, or a missing manager, gives the same number back.
int cBspModel::DuplicateShader(int shader)
{
    return shaderManager && shaderManager->GetShader(shader) ? shaderManager->DuplicateBspShader(shader)
                                                             : shader;
}

// Joins the blend bits of the meshes' shaders, so one blended mesh makes the result non-zero:
// blends 0 and 2 give 2. Unknown shaders add nothing.
int cBspModel::GetBlend()
{
    int blend = 0;
    for (const tBrushModelMesh& mesh : m_meshes)
        if (shaderManager && shaderManager->GetShader(mesh.shader))
            blend |= static_cast<int>(shaderManager->GetBlend(mesh.shader));
    return blend;
}

void cBspModel::Draw()
{
    UpdateWhenDirty();
    if (!render) return;
    if (drawTnl && !m_buffers.empty())
    {
        for (size_t k = 0; k < m_buffers.size(); ++k)
            if (m_buffers[k].shader != -1)
                render->DrawBuffer(m_buffers[k].vertexBuffer, m_buffers[k].indexBuffer, m_mWorldTM,
                                   m_buffers[k].shader, static_cast<int>(m_meshes[k].indices.size() / 3),
                                   RENDER_PRIMITIVE_TRILIST);
    }
    else
        for (tBrushModelMesh& mesh : m_meshes)
            if (mesh.shader != -1) DrawMesh(mesh);
    // Decals come after the faces they lie on, whichever way the meshes were drawn.
    m_decals.Draw();
}

void cBspModel::DrawMesh(tBrushModelMesh& mesh)
{
    const int indexCount = static_cast<int>(mesh.indices.size());
    if (mesh.kind == BRUSH_MESH_VERTS)
    {
        if (shaderManager && shaderManager->GetShader(mesh.shader))
        {
            const tColor& own = shaderManager->GetMatDiffuse(mesh.shader);
            // The material's colour is the starting value for GetDiffuse. The alpha read here is
            // dropped: m_alpha takes its place while the colour is kept.
            float a = 1.0f, r = own.r, g = own.g, b = own.b;
            shaderManager->GetDiffuse(mesh.shader, 0, a, r, g, b);
            // The alpha goes into the shader, not the vertices, so it must be set before the draw
            // call.
            shaderManager->SetDiffuse(mesh.shader, 0, m_alpha, r, g, b);
        }
        render->DrawMesh(mesh.vertices.data(), mesh.vertexCount, mesh.indices.data(), indexCount,
                         indexCount / 3, m_mWorldTM, mesh.shader, RENDER_VERTEX_MESH,
                         RENDER_PRIMITIVE_TRILIST);
    }
    else if (mesh.kind == BRUSH_MESH_BSP_VERTS)
    {
        render->SetWorld0(m_mWorldTM);
        render->SetShader(mesh.shader);
        render->PushDynamicElements(mesh.vertices.data(), mesh.vertexCount, mesh.indices.data(), indexCount,
                                    RENDER_VERTEX_BSP, RENDER_PRIMITIVE_TRILIST, indexCount / 3, 3);
    }
}
