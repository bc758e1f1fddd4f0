// cRenderPipelineParam: the block's memory and the bounds of every access.
#include "quorblet/render_pipeline_param.h"

#include "quorblet/debug_system.h"

// Owns one block of parameter bytes: Init frees the old block before allocating, and a zero size
// or null allocation leaves a null pointer with size 0.
void cRenderPipelineParam::Destroy(cRenderPipelineParam*& param)
{
    delete param;
    param = nullptr;
}

cRenderPipelineParam::~cRenderPipelineParam()
{
    Release();
}

void cRenderPipelineParam::Release()
{
    if (m_pData) cDebugSystem::SafeFree(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
}

void cRenderPipelineParam::Init(unsigned n)
{
    Release();
    m_pData = n ? static_cast<unsigned char*>(cDebugSystem::SafeMalloc(static_cast<int>(n))) : nullptr;
    m_nSize = m_pData ? n : 0;
}

unsigned char* cRenderPipelineParam::GetMemZone(int offset)
{
    // Only the start is checked: offset 16 of a 16-byte block passes, so callers must mind the
    // length they use.
    return Fits(offset, 0) ? m_pData + offset : nullptr;
}

bool cRenderPipelineParam::Fits(int offset, std::size_t bytes) const
{
    // In a 16-byte block, 4 bytes fit at offset 12 but not at 13, where 13 + 4 = 17.
    if (offset >= 0 && static_cast<std::size_t>(offset) + bytes <= m_nSize) return true;
    cDebugSystem::SendToLog(21, "Pipeline parameter at offset %d (%zu bytes) outside the block of %u bytes\n",
                            offset, bytes, m_nSize);
    return false;
}
