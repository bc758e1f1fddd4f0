// cByteBlock and the body of its chunk in model files.
#include "quorblet/byte_block.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cstring>

cByteBlock::~cByteBlock()
{
    Resize(0);
}

// Sets the capacity to exactly n and cuts the used size to fit. Reallocation may move the data, so
// pointers from Take and Resolve don't survive a change of size; keep offsets instead.
void cByteBlock::Resize(uint32_t n)
{
    if (n == m_nCapacity) return;
    if (n == 0)
    {
        cDebugSystem::SafeFree(m_pData);
        m_pData = nullptr;
    }
    else
        m_pData = static_cast<uint8_t*>(cDebugSystem::SafeRealloc(static_cast<int>(n), m_pData));
    m_nCapacity = n;
    if (m_nUsed > n) m_nUsed = n;
}

void* cByteBlock::Take(uint32_t bytes, uint32_t alignment)
{
    // Rounds the used size up to the alignment: 5 used bytes with alignment 4 start at 8. The
    // 64-bit sum can't wrap near the 32-bit limit.
    const uint64_t start = (uint64_t{m_nUsed} + alignment - 1) / alignment * alignment;
    // The block never grows here, which keeps earlier pointers valid. A request that doesn't fit
    // leaves the used size as it was.
    if (start + bytes > m_nCapacity) return nullptr;
    m_nUsed = static_cast<uint32_t>(start + bytes);
    if (bytes) std::memset(m_pData + start, 0, bytes); // keys not written yet read as zero
    return m_pData + start;
}

// Turns a stored offset into a pointer after checking that the whole array lies in the used part.
// Alignment is measured from the start of the block, and an empty array gives null.
void* cByteBlock::Resolve(uint32_t offset, uint32_t count, uint32_t size, uint32_t alignment) const
{
    if (count == 0 || offset % alignment != 0) return nullptr;
    if (uint64_t{offset} + uint64_t{count} * size > m_nUsed) return nullptr;
    return m_pData + offset;
}

int ReadByteBlock(cModelFileLoad* stream, cByteBlock& block)
{
    uint32_t count = 0;
    // A count larger than what is left is refused before any memory is allocated for it.
    if (stream->Read(&count, 1) != 1 || count > stream->GetRemaining())
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key block: byte count runs past its chunk\n");
        block.Resize(0);
        return 0;
    }
    block.Resize(count);
    block.SetUsedSize(count);
    // A short read empties the block, so no half-filled data can be resolved later.
    if (count && stream->ReadMem(block.GetData(), count) != count) return block.Resize(0), 0;
    return 1;
}

void WriteByteBlock(cModelFileSave* stream, const cByteBlock& block)
{
    // Only the used bytes are saved; spare capacity is lost, and a reloaded block is exactly full.
    stream->Write(block.GetUsedSize());
    if (block.GetUsedSize()) stream->WriteMem(block.GetData(), block.GetUsedSize());
}
