// cVMStack and cVMStackAcc: block-chained word stacks of the script contexts.
#include "quorblet/script_stack.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_address.h"
#include "quorblet/script_types.h"
#include "script/stack_pools.h"

#include <bit>

// Keeps the words of a script context in a chain of equally sized blocks taken from shared pools.
// An index is turned into a block and a place inside it, and growth attaches blocks without moving
// words already stored. The top is -1 when a stack is empty. Underflow and overflow are logged and
// set flags shared by all stacks, and the failing call then returns without stopping the script.
int cVMStack::m_stackUnf = 0;
int cVMStack::m_stackOvf = 0;
cVMStack* cVMStack::m_firstLive = nullptr;
QB_DEFINE_CLASS_POOL(cVMStack, 256, 4);

cVMStack::cVMStack(int intern, cState* owner)
    : m_owner(owner), m_blockSize(StackPoolBlockSize(intern)), m_blockShift(-1), m_intern(intern ? 1 : 0)
{
    // The shift exists only for a power of two: a block size of 256 gives 8, while other sizes
    // leave it at -1.
    if (m_blockSize > 0 && (m_blockSize & (m_blockSize - 1)) == 0)
        m_blockShift = std::countr_zero(unsigned(m_blockSize));
    // New stacks go in at the head of the live list; the destructor unlinks them from wherever
    // they stand.
    m_nextLive = m_firstLive;
    if (m_firstLive) m_firstLive->m_prevLive = this;
    m_firstLive = this;
}

cVMStack* cVMStack::Create(int intern, int size, cState* owner)
{
    auto* stack = new cVMStack(intern, owner);
    // Attaches the first block at once, so the current block is set before anything is pushed.
    stack->SetClassDim(1);
    return stack;
}

void cVMStack::Destroy(cVMStack*& stack)
{
    if (!stack) return;
    delete stack;
    stack = nullptr;
}

cVMStack::~cVMStack()
{
    for (_tSMPool* block = m_first; block;)
    {
        // The link must be read before the block goes back to its pool, which may hand it out
        // again.
        _tSMPool* next = block->next;
        ReturnStackBlock(m_intern, block);
        block = next;
    }
    m_first = m_current = nullptr;
    m_flatWords = nullptr;
    m_blocks.clear();
    m_capacity = 0;
    (m_prevLive ? m_prevLive->m_nextLive : m_firstLive) = m_nextLive;
    if (m_nextLive) m_nextLive->m_prevLive = m_prevLive;
}

void cVMStack::ResetErrors()
{
    m_stackUnf = 0;
    m_stackOvf = 0;
}

void cVMStack::ReportUnderflow()
{
    m_stackUnf = 1;
    cDebugSystem::SendToLog(kScriptChannel, "SCRIPT STACK UNDERFLOW ERROR!\n");
}

void cVMStack::ReportOverflow()
{
    m_stackOvf = 1;
    cDebugSystem::SendToLog(kScriptChannel, "SCRIPT STACK OVERFLOW ERROR!\n");
}

// The count is 64 bits wide so that callers can add 1 to the largest int without wrapping. Growth
// starts when n equals the capacity, which keeps a spare word above the request.
bool cVMStack::Reserve(int64_t n)
{
    if (n >= kVMStackMaxWords)
    {
        ReportOverflow();
        return false;
    }
    if (n >= m_capacity) SetClassDim(static_cast<int>(n));
    return true;
}

uint32_t cVMStack::PopEmpty()
{
    ReportUnderflow();
    return 0;
}

// The blocks stay attached, so refilling the stack needs no new ones.
void cVMStack::Empty()
{
    m_top = -1;
    m_index = -1;
    m_current = m_first;
}

void cVMStack::SetTop(int t)
{
    if (t < -1)
    {
        ReportUnderflow();
        return;
    }
    // Room comes first because the block for t must be attached before it can become current. On
    // overflow the top stays where it was.
    if (!Reserve(int64_t{t} + 1)) return;
    m_top = t;
    // t = -1 lies at index -1 of the first block.
    const tPlace place = t >= 0 ? PlaceOf(t) : tPlace{0, -1};
    m_current = BlockAt(place.block);
    m_index = place.index;
}

// May attach blocks to reach word i, but leaves the top alone.
uint32_t* cVMStack::GetBase(int i)
{
    if (i < 0)
    {
        ReportUnderflow();
        return nullptr;
    }
    if (!Reserve(int64_t{i} + 1)) return nullptr;
    const tPlace place = PlaceOf(i);
    return &BlockAt(place.block)->data[place.index];
}

void cVMStack::SetClassDim(int n)
{
    if (n >= kVMStackMaxWords)
    {
        ReportOverflow();
        return;
    }
    if (n < m_capacity) return;
    _tSMPool* last = m_blocks.empty() ? nullptr : m_blocks.back();
    // With 128-word blocks, n = 127 needs 1 block and n = 128 needs 2, so the capacity ends up
    // above n.
    const int wanted = n / m_blockSize + 1;
    for (int have = m_capacity / m_blockSize; have < wanted; ++have)
        last = GetFreeBlock(last);
    m_capacity = wanted * m_blockSize;
    if (!m_current) m_current = m_first;
    // Addresses must name every attached word of a data stack.
    if (!m_intern && m_owner) ScrCoverStack(m_owner);
}

_tSMPool* cVMStack::GetFreeBlock(_tSMPool* last)
{
    _tSMPool* block = TakeStackBlock(m_intern);
    if (last)
    {
        // The flat pointer survives only while each block starts right where the one before it
        // ends; a single gap clears it, and only a new first block sets it again.
        if (block->data != last->data + m_blockSize) m_flatWords = nullptr;
        last->next = block;
        block->prev = last;
    }
    else
    {
        m_first = block;
        m_flatWords = block->data;
    }
    // The number equals the block's position in m_blocks, so it has to be taken before the push.
    block->number = static_cast<int>(m_blocks.size());
    m_blocks.push_back(block);
    return block;
}

cVMStackAcc cVMStackAcc::AtIndex(cVMStack* stack, int i)
{
    cVMStackAcc position;
    if (!stack || i < 0) return position;
    // Room is made as GetBase makes it (an overflow is reported and gives the null position).
    if (int64_t{i} + 1 >= stack->GetCapacity() && !stack->GetBase(i)) return position;
    const cVMStack::tPlace place = stack->PlaceOf(i);
    position.block = stack->BlockAt(place.block);
    position.index = place.index;
    position.stack = stack;
    return position;
}

// A null address resets the position. An address outside the owner's blocks, or a null owner,
// leaves it unchanged.
void cVMStackAcc::SetFromAddress(cVMStack* owner, const uint32_t* address)
{
    if (!address)
    {
        *this = cVMStackAcc{};
        return;
    }
    if (!owner) return;
    const int size = owner->GetBlockSize();
    for (_tSMPool* candidate = owner->GetFirstBlock(); candidate; candidate = candidate->next)
    {
        if (address >= candidate->data && address < candidate->data + size)
        {
            block = candidate;
            index = static_cast<int>(address - candidate->data);
            stack = owner;
            return;
        }
    }
}

// Unlike AtIndex this attaches no blocks. A negative target is passed on as block -1 without
// asking PlaceOf, and a position without a block gets index 0 but keeps its stack.
cVMStackAcc cVMStackAcc::Advanced(int k) const
{
    if (!block) return *this;
    const int absolute = AbsoluteIndex(k);
    const cVMStack::tPlace place = absolute >= 0 ? stack->PlaceOf(absolute) : cVMStack::tPlace{-1, 0};
    cVMStackAcc position = *this;
    position.block = stack->BlockAt(place.block);
    position.index = position.block ? place.index : 0;
    return position;
}
