// Nodes (items holding child items) and custom items (rows of typed sub-items).
#include "quorblet/data_item.h"

#include "quorblet/data_item_def_pool.h"
#include "quorblet/data_item_file.h"

#include <algorithm>
#include <cstring>

namespace
{
// A null or empty name places no condition, so either name can be searched for alone.
bool Matches(const cDataItem& item, const char* name, const char* userName)
{
    return (!name || !*name || std::strcmp(item.GetName(), name) == 0) &&
           (!userName || !*userName || std::strcmp(item.GetUserName(), userName) == 0);
}
} // namespace

// --- nodes ---

int cDataItemNode::Load(cDataItemFile& file)
{
    // From here on, each way out passes LeaveNode below, failures included, so that the two calls
    // stay paired.
    if (!file.EnterNode()) return 0;
    int loaded = LoadProps(file);
    int count = 0;
    while (loaded)
    {
        const char* key = file.ScanToken();
        if (!key)
        {
            if (!file.Failed())
                file.Trace(cDataItemFile::TRACE_ERROR, "premature EOF in node '%s'", GetName());
            loaded = 0;
            break;
        }
        if (std::strcmp(key, "}") == 0) break;
        cDataItem* child = file.GetDefPool().CreateItem(key);
        if (!child)
            file.Trace(cDataItemFile::TRACE_ERROR, "item '%s' not declared", key);
        else if (!Set(child, count))
            file.Trace(cDataItemFile::TRACE_ERROR, "too many items in node '%s'", GetName());
        // The child must already be set in the node, because LoadItem fetches it by index. An
        // undeclared key or a full node has been traced as an error above, and the Failed() test
        // then keeps LoadItem from running.
        loaded = !file.Failed() && LoadItem(file, count++);
    }
    file.LeaveNode();
    // Brings the item count to the number of children read when the two differ.
    return loaded && (count == GetItemCount() || SetItemCount(count));
}

int cDataItemNode::Save(cDataItemFile& file) const
{
    QB_ASSERT(GetName()[0] != 0);
    file.Printf("%s", GetName());
    if (!SaveProps(file)) return 0;
    file.BeginBlock(1);
    for (int i = 0; i < GetItemCount() && !file.Failed(); ++i)
        SaveItem(file, i);
    file.EndBlock(1);
    return !file.Failed();
}

int cDataItemNode::LoadItem(cDataItemFile& file, int index)
{
    cDataItem* child = Get(index);
    return child && child->Load(file);
}

int cDataItemNode::SaveItem(cDataItemFile& file, int index) const
{
    const cDataItem* child = Get(index);
    // An empty slot counts as saved, whereas LoadItem treats a missing child as a failure.
    return !child || child->Save(file);
}

// Returns the first match in order. With recursion set, the children of a node are searched before
// its next sibling, but the inner call passes 0, so the search goes one level down and no further.
cDataItem* cDataItemNode::Get(const char* name, const char* userName, int recursion) const
{
    QB_ASSERT((name && *name) || (userName && *userName));
    if ((!name || !*name) && (!userName || !*userName)) return nullptr;
    for (int i = 0; i < GetItemCount(); ++i)
    {
        cDataItem* child = Get(i);
        if (!child) continue;
        if (Matches(*child, name, userName)) return child;
        if (!recursion || child->GetType() != NODE) continue;
        if (cDataItem* found = static_cast<const cDataItemNode*>(child)->Get(name, userName, 0)) return found;
    }
    return nullptr;
}

// Compares addresses, not names or contents, and returns -1 when the item is not a direct child.
int cDataItemNode::Find(const cDataItem* item) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (Get(i) == item) return i;
    return -1;
}

// --- custom items ---

int cDataItemCustom::GetItemCount() const
{
    // The first column stands for all of them, which holds as long as rows are added or removed
    // through SetItemCount.
    const cDataItem* first = GetSubItem(0);
    return first ? first->GetItemCount() : 0;
}

int cDataItemCustom::SetItemCount(int count)
{
    for (int i = 0; i < GetSubItemCount(); ++i)
        if (GetSubItem(i) && !GetSubItem(i)->SetItemCount(count)) return 0;
    return 1;
}

// Repeats the declared group of columns width times. Going from width 1 to 4 with 2 declared
// columns keeps columns 0 and 1 and creates columns 2 to 7 after their pattern. A width below 1 or
// beyond the array limit changes nothing and returns 0.
int cDataItemCustom::SetWidth(int width)
{
    // Recovers the declared number of columns, which works only while m_nWidth matches the current
    // sub-item count.
    const int row = GetSubItemCount() / m_nWidth;
    if (width < 1 || static_cast<long long>(width) * row > tDataItemArray<cDataItem*>::MAX_COUNT) return 0;
    if (width == m_nWidth) return 1;
    // When narrowing, this equals the new column count, so the loop below creates nothing.
    const int kept = std::min(width, m_nWidth) * row;
    SetSubItemCount(width * row);
    for (int i = kept; i < width * row; ++i)
    {
        const cDataItem* declared = GetSubItem(i % row);
        if (!declared) continue;
        cDataItem* item = cDataItemDefPool::CreateItem(declared->GetName(), declared->GetType());
        QB_ASSERT(item != nullptr);
        item->SetUserName(declared->GetUserName());
        // New columns get as many rows as their pattern, which keeps all columns equally long.
        item->SetItemCount(declared->GetItemCount());
        SetSubItem(item, i);
    }
    m_nWidth = width;
    return 1;
}

int cDataItemCustom::LoadItem(cDataItemFile& file, int index)
{
    // Without this check an item with no columns would report success for each row without reading
    // any text.
    if (GetSubItemCount() == 0)
        return file.Trace(cDataItemFile::TRACE_ERROR, "item '%s' has no values", GetName()), 0;
    for (int i = 0; i < GetSubItemCount(); ++i)
    {
        cDataItem* sub = GetSubItem(i);
        if (sub && !sub->LoadItem(file, index)) return 0;
    }
    return 1;
}

int cDataItemCustom::SaveItem(cDataItemFile& file, int index) const
{
    for (int i = 0; i < GetSubItemCount(); ++i)
    {
        const cDataItem* sub = GetSubItem(i);
        // The tab is also written before an empty column, so the columns after it keep their
        // distance.
        if (i) file.Printf("\t");
        if (sub && !sub->SaveItem(file, index)) return 0;
    }
    return 1;
}
