// Where a draw leaves its arrays in the device's pipeline parameter block, one pointer each, and
// the word the reflection pipeline keeps its mask-pass flag in. Pipelines read them through these
// accessors only.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/render.h"

constexpr int PIPELINE_BLOCK_MATRICES = 0;
constexpr int PIPELINE_BLOCK_OFFSETS = static_cast<int>(sizeof(void*));
constexpr int PIPELINE_BLOCK_MASK = 2 * static_cast<int>(sizeof(void*));
constexpr int PIPELINE_BLOCK_MASK_PASS = 3 * static_cast<int>(sizeof(void*));

// The per-bone instance matrices of the current draw.
inline m4x4** GetDrawMatrices(cRender& device)
{
    return static_cast<m4x4**>(device.GetPipelineValuePVOID(PIPELINE_BLOCK_MATRICES));
}

// The per-bone offset matrices skinning needs besides.
inline m4x4** GetDrawOffsets(cRender& device)
{
    return static_cast<m4x4**>(device.GetPipelineValuePVOID(PIPELINE_BLOCK_OFFSETS));
}

// The visibility mask: bone i in bit i % 32 of word i / 32.
inline const unsigned* GetDrawMask(cRender& device)
{
    return static_cast<const unsigned*>(device.GetPipelineValuePVOID(PIPELINE_BLOCK_MASK));
}
