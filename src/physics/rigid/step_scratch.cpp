// Scratch memory of the rigid-body steps.
#include "quorblet/phys_world.h"

namespace PHYSICS
{
namespace
{
constexpr std::size_t kAlign = 16;

std::size_t Rounded(std::size_t bytes)
{
    return (bytes + kAlign - 1) & ~(kAlign - 1);
}

// The default new already aligns to 16 bytes on every target of the engine.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kAlign);
std::unique_ptr<std::byte[]> Allocate(std::size_t bytes)
{
    return std::make_unique_for_overwrite<std::byte[]>(bytes);
}
} // namespace

void* cPhysStepScratch::Take(std::size_t bytes)
{
    // Never null, even for nothing, so that callers may hand the block to memset and memcpy.
    bytes = Rounded(bytes ? bytes : 1);
    m_nWanted += bytes;
    if (m_nUsed + bytes <= m_nSize)
    {
        void* p = m_block.get() + m_nUsed;
        m_nUsed += bytes;
        return p;
    }
    m_overflow.push_back(Allocate(bytes));
    return m_overflow.back().get();
}

void cPhysStepScratch::Reset()
{
    if (m_nWanted > m_nSize)
    {
        m_nSize = m_nWanted + m_nWanted / 2;
        m_block = Allocate(m_nSize);
    }
    m_overflow.clear();
    m_nUsed = 0;
    m_nWanted = 0;
}
} // namespace PHYSICS
