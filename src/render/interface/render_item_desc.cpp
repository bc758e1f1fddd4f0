// cRenderItemDesc: building, searching and walking the settings tree.
#include "quorblet/render_item_desc.h"

#include "quorblet/debug_system.h"

#include <cstring>
#include <string>

namespace
{
// SafeFree reports a null block.
void FreeBlock(void* block)
{
    if (block) cDebugSystem::SafeFree(block);
}
} // namespace

// Deleting a node deletes its whole subtree. A child must therefore come from new and hang under
// one parent only.
cRenderItemDesc::~cRenderItemDesc()
{
    FreeBlock(m_szDesc);
    for (int i = 0; i < m_nChildren; ++i)
        delete m_pChildren[i];
    FreeBlock(m_pChildren);
}

// The node holds its own copy of the text, which the destructor or the next Set releases.
void cRenderItemDesc::Set(const char* description)
{
    FreeBlock(m_szDesc);
    m_szDesc = cDebugSystem::sstrdup_dbg(description);
}

void cRenderItemDesc::Set(const char* description, int value)
{
    Set(description);
    Set(value);
}

void cRenderItemDesc::Set(const char* description, const tRenderItemValue& value)
{
    Set(description);
    Set(value);
}

// The array grows by exactly one entry per child.
cRenderItemDesc* cRenderItemDesc::Append(cRenderItemDesc* child)
{
    // With three children this allocates room for four pointers and copies three. The child
    // objects themselves do not move, so pointers returned by earlier Add calls stay valid.
    const int bytes = static_cast<int>(sizeof(cRenderItemDesc*)) * (m_nChildren + 1);
    auto** grown = static_cast<cRenderItemDesc**>(cDebugSystem::SafeMalloc(bytes));
    if (m_nChildren) std::memcpy(grown, m_pChildren, sizeof(cRenderItemDesc*) * m_nChildren);
    FreeBlock(m_pChildren);
    m_pChildren = grown;
    // From here on the parent owns the child; the pointer returned to the caller is for filling it
    // in or nesting further nodes.
    m_pChildren[m_nChildren++] = child;
    return child;
}

cRenderItemDesc* cRenderItemDesc::Add()
{
    return Append(new cRenderItemDesc);
}

cRenderItemDesc* cRenderItemDesc::Add(int value)
{
    cRenderItemDesc* child = Add();
    child->Set(value);
    return child;
}

// The value is the child's own position, taken before it is appended: the first child gets 0, the
// third gets 2.
cRenderItemDesc* cRenderItemDesc::Add(const char* description)
{
    return Add(m_nChildren, description);
}

cRenderItemDesc* cRenderItemDesc::Add(int value, const char* description)
{
    cRenderItemDesc* child = Add(value);
    child->Set(description);
    return child;
}

cRenderItemDesc* cRenderItemDesc::Add(const tRenderItemValue& value, const char* description)
{
    cRenderItemDesc* child = Add();
    child->Set(description, value);
    return child;
}

// An index outside the list gives null, which GetDesc relies on for its own range check.
cRenderItemDesc* cRenderItemDesc::Get(int i) const
{
    return i >= 0 && i < m_nChildren ? m_pChildren[i] : nullptr;
}

const char* cRenderItemDesc::GetDesc(int i) const
{
    const cRenderItemDesc* child = Get(i);
    return child ? child->GetDesc() : nullptr;
}

// Tests the direct children before entering any subtree, and never the node itself. If child A
// holds a match and its later sibling B is a match, B is returned. Each subtree is then searched
// by the same rule, in child order.
template <class Match> cRenderItemDesc* cRenderItemDesc::Find(const Match& match, int recursive) const
{
    for (int i = 0; i < m_nChildren; ++i)
        if (match(*m_pChildren[i])) return m_pChildren[i];
    if (!recursive) return nullptr;
    for (int i = 0; i < m_nChildren; ++i)
        if (cRenderItemDesc* found = m_pChildren[i]->Find(match, 1)) return found;
    return nullptr;
}

// Matches a part of the description, with case: "640" finds "640 x 480" but also "1640". A node
// without a description never matches.
cRenderItemDesc* cRenderItemDesc::FindChild(const char* text, int recursive) const
{
    return Find([text](const cRenderItemDesc& node)
                { return node.m_szDesc && text && std::strstr(node.m_szDesc, text); },
                recursive);
}

// Compares all words of the value, unlike the int overload, which looks at word 0 alone, and the
// resolution overload, which looks at words 0 and 1.
cRenderItemDesc* cRenderItemDesc::FindChild(const tRenderItemValue& value, int recursive) const
{
    return Find([&value](const cRenderItemDesc& node)
                { return std::memcmp(node.m_value.word, value.word, sizeof value.word) == 0; },
                recursive);
}

cRenderItemDesc* cRenderItemDesc::FindChild(int value, int recursive) const
{
    return Find([value](const cRenderItemDesc& node) { return node.m_value.word[0] == value; }, recursive);
}

cRenderItemDesc* cRenderItemDesc::FindChild(const tRenderRes& resolution, int recursive) const
{
    return Find(
        [&resolution](const cRenderItemDesc& node)
        { return node.m_value.word[0] == resolution.width && node.m_value.word[1] == resolution.height; },
        recursive);
}

void cRenderItemDesc::WriteDesc(const char* prefix) const
{
    const std::string deeper = std::string(prefix ? prefix : "") + "    ";
    for (int i = 0; i < m_nChildren; ++i)
        m_pChildren[i]->WriteDesc(deeper.c_str());
}
