// The skinned vertex records the hardware skinning renderers upload: the mesh's vertex with the
// weight of the first of the two matrices a draw passes, in RENDER_VERTEX_BMESH (mesh layout 2)
// or RENDER_VERTEX_PRELITBMESH (layout 3).
#pragma once

#include "quorblet/mesh.h"

#include <cstring>

struct tSkinnedLayout
{
    _tRenderVertexType type;
    uint16_t size;
};

// False for a mesh of another layout.
inline bool SkinnedLayoutOf(const cMesh& mesh, tSkinnedLayout& layout)
{
    if (mesh.GetVertType() == RENDER_VERTEX_MESH)
        layout.type = RENDER_VERTEX_BMESH;
    else if (mesh.GetVertType() == RENDER_VERTEX_TMESH)
        layout.type = RENDER_VERTEX_PRELITBMESH;
    else
        return false;
    layout.size = static_cast<uint16_t>(g_RenderVertexTypeSize[layout.type]);
    return true;
}

inline void WriteSkinnedRecord(cMesh& mesh, uint16_t vertex, const tSkinnedLayout& layout, float weight,
                               uint8_t* record)
{
    const uint8_t* offset = g_VertexComponentOffset[layout.type];
    std::memcpy(record + offset[VERTEX_COMPONENT_POSITION], &mesh.GetVertPos(vertex), sizeof(tVect3));
    std::memcpy(record + offset[VERTEX_COMPONENT_WEIGHT], &weight, sizeof(float));
    std::memcpy(record + offset[VERTEX_COMPONENT_NORMAL], &mesh.GetVertNor(vertex), sizeof(tVect3));
    std::memcpy(record + offset[VERTEX_COMPONENT_UV0], &mesh.GetVertTex(vertex), sizeof(tVect2));
    if (layout.type == RENDER_VERTEX_PRELITBMESH)
        std::memcpy(record + offset[VERTEX_COMPONENT_COLOR], &mesh.GetVertCol(vertex), sizeof(uint32_t));
}

inline float SkinnedRecordWeight(const uint8_t* record, const tSkinnedLayout& layout)
{
    float weight;
    std::memcpy(&weight, record + g_VertexComponentOffset[layout.type][VERTEX_COMPONENT_WEIGHT],
                sizeof(float));
    return weight;
}

inline void SetSkinnedRecordWeight(uint8_t* record, const tSkinnedLayout& layout, float weight)
{
    std::memcpy(record + g_VertexComponentOffset[layout.type][VERTEX_COMPONENT_WEIGHT], &weight,
                sizeof(float));
}

// Whether two records hold the same vertex apart from the weight.
inline bool SameVertex(const uint8_t* a, const uint8_t* b, const tSkinnedLayout& layout)
{
    const uint16_t weightAt = g_VertexComponentOffset[layout.type][VERTEX_COMPONENT_WEIGHT];
    return std::memcmp(a, b, weightAt) == 0 &&
           std::memcmp(a + weightAt + 4, b + weightAt + 4, layout.size - weightAt - 4u) == 0;
}
