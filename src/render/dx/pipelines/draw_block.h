// Where a draw leaves its arrays in the device's pipeline parameter block, one pointer each, and
// the word the reflection pipeline keeps its mask-pass flag in: a slot of its own past the values
// post-processing pipelines read from offset 0 (up to 36 bytes), which nothing else writes.
// Pipelines read them through these accessors only.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/render.h"

constexpr int PIPELINE_BLOCK_MATRICES = 0;
constexpr int PIPELINE_BLOCK_OFFSETS = static_cast<int>(sizeof(void*));
constexpr int PIPELINE_BLOCK_MASK = 2 * static_cast<int>(sizeof(void*));
constexpr int PIPELINE_BLOCK_MASK_PASS = 40;
constexpr unsigned PIPELINE_BLOCK_MASK_PASS_END = PIPELINE_BLOCK_MASK_PASS + sizeof(int);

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

// The world's mask-pass protocol for water: 1 while it draws the mask pass, then 0 for the real
// draw. 0 when the block is too small to hold it.
inline int GetMaskPassFlag(cRender& device)
{
    return cRender::m_nPipelineParamSize >= PIPELINE_BLOCK_MASK_PASS_END
               ? device.GetPipelineValueInt(PIPELINE_BLOCK_MASK_PASS)
               : 0;
}

inline void SetMaskPassFlag(cRender& device, int on)
{
    device.RequestPipelineParamSize(PIPELINE_BLOCK_MASK_PASS_END);
    device.SetPipelineValue(PIPELINE_BLOCK_MASK_PASS, on);
}
