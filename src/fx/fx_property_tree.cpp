// cPT and its items: a flat list of groups and their commands, copied item by item.
#include "quorblet/fx_property_tree.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// Cuts the text to the field's size less its terminator; null becomes an empty text.
template <size_t N> void CopyText(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text ? text : "");
}
} // namespace

// A source of another kind leaves this item untouched. The kind itself is not copied.
void cPTProp::Copy(const cPTProp& source)
{
    if (source.m_nKind != m_nKind) return;
    CopyText(m_szName, source.m_szName);
    CopyText(m_szDescription, source.m_szDescription);
    m_nEditor = source.m_nEditor;
}

// The class is chosen from m_nKind and not from the C++ type, so the two must agree, or Copy would
// cast to the wrong class. The caller owns the result.
cPTProp* cPTProp::Clone() const
{
    cPTProp* copy = nullptr;
    if (m_nKind == PT_PROP_CMD)
        copy = new cPTPropCmd;
    else if (m_nKind == PT_PROP_GRP)
        copy = new cPTPropGrp;
    else
        copy = new cPTProp;
    copy->Copy(*this);
    return copy;
}

void cPTProp::SetName(const char* name)
{
    CopyText(m_szName, name);
}

void cPTProp::SetDescription(const char* description)
{
    CopyText(m_szDescription, description);
}

void cPTPropCmd::Copy(const cPTProp& source)
{
    // The base Copy makes the same test but returns without telling, so it is repeated here to
    // guard the cast below.
    if (source.m_nKind != m_nKind) return;
    cPTProp::Copy(source);
    const auto& command = static_cast<const cPTPropCmd&>(source);
    CopyText(m_szFormat, command.m_szFormat);
    CopyText(m_szValues, command.m_szValues);
}

void cPTPropCmd::SetFormat(const char* format)
{
    CopyText(m_szFormat, format);
}

void cPTPropCmd::SetValues(const char* values)
{
    CopyText(m_szValues, values);
}

void cPTPropGrp::Copy(const cPTProp& source)
{
    if (source.m_nKind != m_nKind) return;
    cPTProp::Copy(source);
    const auto& group = static_cast<const cPTPropGrp&>(source);
    m_nClassId = group.m_nClassId;
    m_nProps = group.m_nProps;
}

// Takes ownership of the item in every case: when the index is out of range or the list is full,
// the item is deleted and false returned. An index equal to the count appends.
bool cPT::Place(int index, cPTProp* item)
{
    if (index < 0 || index > m_nCount || m_nCount >= MAX_ITEMS)
    {
        delete item;
        return false;
    }
    // Opens a gap by moving the tail up one slot: with 5 items and index 2, three pointers move.
    // The ranges overlap, hence memmove.
    std::memmove(m_pItems + index + 1, m_pItems + index, (m_nCount - index) * sizeof(cPTProp*));
    m_pItems[index] = item;
    ++m_nCount;
    return true;
}

int cPT::IsGroup(int index) const
{
    const cPTProp* item = GetItem(index);
    return item && item->m_nKind == PT_PROP_GRP;
}

int cPT::IsCommand(int index) const
{
    const cPTProp* item = GetItem(index);
    return item && item->m_nKind == PT_PROP_CMD;
}

// A group owns the commands that directly follow it. For a group at 3 with commands at 4 and 5 and
// another group at 6 this gives 6; for a group without commands it gives the next index.
int cPT::CommandsEnd(const cPT* source, int sourceIndex)
{
    int end = sourceIndex + 1;
    while (source->IsCommand(end))
        ++end;
    return end;
}

void cPT::InsertCmd(int index, const cPTPropCmd& command)
{
    // Tested before cloning to spare a copy that Place would only delete. A full list is still
    // left to Place.
    if (index < 0 || index > m_nCount) return;
    Place(index, command.Clone());
}

void cPT::InsertGrp(int index, const cPTPropGrp& group)
{
    if (index < 0 || index > m_nCount) return;
    Place(index, group.Clone());
}

// Copies a group's commands without the group item. If the list fills up midway, those already
// placed stay.
void cPT::InsertPTCmd(int index, const cPT* source, int sourceIndex)
{
    if (!source || index < 0 || index > m_nCount || !source->IsGroup(sourceIndex)) return;
    const int end = CommandsEnd(source, sourceIndex);
    for (int i = sourceIndex + 1; i < end; ++i)
        if (!Place(index++, source->m_pItems[i]->Clone())) return;
}

void cPT::InsertPTGrp(int index, const cPT* source, int sourceIndex)
{
    if (!source || index < 0 || index > m_nCount || !source->IsGroup(sourceIndex)) return;
    // A group may go in only before another group or at the end; anywhere else it would take over
    // the commands behind it from their own group.
    if (index < m_nCount && !IsGroup(index)) return;
    const int end = CommandsEnd(source, sourceIndex);
    for (int i = sourceIndex; i < end; ++i)
        if (!Place(index++, source->m_pItems[i]->Clone())) return;
}

// Does not test the kind, which lets DeleteGrp remove the group item through it too.
void cPT::DeleteCmd(int index)
{
    if (index < 0 || index >= m_nCount) return;
    delete m_pItems[index];
    std::memmove(m_pItems + index, m_pItems + index + 1, (m_nCount - index - 1) * sizeof(cPTProp*));
    m_pItems[--m_nCount] = nullptr;
}

void cPT::DeleteGrp(int index)
{
    if (!IsGroup(index)) return;
    DeleteCmd(index);
    // The index stays put, because each deletion moves the next item down into it.
    while (IsCommand(index))
        DeleteCmd(index);
}

void cPT::Clear()
{
    for (int i = 0; i < m_nCount; ++i)
    {
        delete m_pItems[i];
        m_pItems[i] = nullptr;
    }
    m_nCount = 0;
}

void FormatStringFloats(char* text)
{
    if (!text || !*text) return;
    for (char* p = text + 1; *p; ++p)
    {
        if (*p != '.' || !std::isdigit(static_cast<unsigned char>(p[-1])) ||
            !std::isdigit(static_cast<unsigned char>(p[1])))
            continue;
        char* end = p + 1;
        while (std::isdigit(static_cast<unsigned char>(*end)))
            ++end;
        char* keep = end;
        while (keep > p + 1 && keep[-1] == '0')
            --keep;
        if (keep == p + 1) keep = p; // every digit a zero: the point goes too
        std::memmove(keep, end, std::strlen(end) + 1);
        p = keep - 1; // the scan goes on after what is kept
    }
}
