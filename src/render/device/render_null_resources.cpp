// The buffers and particle tanks of the device that draws nothing, and the pools of its classes.
#include "quorblet/render_null_resources.h"

#include "quorblet/debug_system.h"

#include <cstring>

// Stands in for device memory with plain heap memory, so that code which locks and fills buffers
// or tanks runs unchanged. A buffer hands out a new block at each Lock and drops it at Unlock, so
// what was written is not kept. A tank allocates its channels in Init and keeps them until the
// next Init or its destruction, so particle data lasts between locks.
QB_DEFINE_CLASS_POOL(cRenderBufferNULL, 128, 4);
QB_DEFINE_CLASS_POOL(cRenderParticleTankNULL, 128, 4);
QB_DEFINE_CLASS_POOL(cShaderNULL, 128, 4);
QB_DEFINE_CLASS_POOL(cShaderPassNULL, 128, 4);
QB_DEFINE_CLASS_POOL(cTextureNULL, 128, 4);

// --- buffers ---

cRenderBufferNULL::~cRenderBufferNULL()
{
    Unlock();
}

void cRenderBufferNULL::Init(int kind, void* source, int count)
{
    m_type = static_cast<_tRenderBufferType>(kind);
    m_pSource = source;
    m_nSize = count;
}

int cRenderBufferNULL::Lock(void** data, int offset, int count)
{
    if (!data || offset < 0 || count < 0 || offset > m_nSize) return 0;
    // Ends an earlier lock first, which makes its pointer invalid.
    Unlock();
    // A count of 0 means the rest of the buffer: size 100 and offset 40 give 60 elements.
    const int elements = count ? count : m_nSize - offset;
    const size_t bytes = static_cast<size_t>(elements) * g_RenderBufferSize[m_type];
    m_pLockBlock = cDebugSystem::SafeMalloc(bytes ? bytes : 1);
    *data = m_pLockBlock;
    m_bLocked = 1;
    return 1;
}

void cRenderBufferNULL::Unlock()
{
    if (m_pLockBlock) cDebugSystem::SafeFree(m_pLockBlock);
    m_pLockBlock = nullptr;
    m_bLocked = 0;
}

// --- particle tanks ---

cRenderParticleTankNULL::~cRenderParticleTankNULL()
{
    for (unsigned char*& channel : m_channels)
        delete[] channel;
}

void cRenderParticleTankNULL::Init(int particleCount)
{
    m_nParticles = m_nDrawingParticles = particleCount;
    // Each particle is a quad, so 10 particles make 40 vertices and 20 triangles.
    m_nVertices = 4 * particleCount;
    m_nTriangles = 2 * particleCount;
    for (int c = 0; c < RENDER_PTANK_CHANNELS; ++c)
    {
        delete[] m_channels[c];
        // The trailing parentheses fill the channel with zeros.
        m_channels[c] =
            new unsigned char[static_cast<size_t>(particleCount) * g_RenderParticleTankChannelSize[c]]();
    }
}

int cRenderParticleTankNULL::Lock(_tRenderParticleTankFlag channel, tRenderParticleTankLockData& lock)
{
    if (channel < 0 || channel >= RENDER_PTANK_CHANNELS || !m_channels[channel]) return 0;
    lock = {m_channels[channel], g_RenderParticleTankChannelSize[channel]};
    return 1;
}
