// Model data items: tables of values, nodes, the key pool and the model data file.
#include "quorblet/data_item.h"

#include <cstring>

// --- items ---

cDataItem::cDataItem(const char* name, int fields, eDataFieldType type)
    : m_name(name ? name : ""), m_nFields(fields), m_type(type)
{
}

void cDataItem::SetItemCount(int entries)
{
    if (entries < 0) return;
    m_nEntries = entries;
    const size_t values = static_cast<size_t>(entries) * m_nFields;
    switch (m_type)
    {
    case DATA_FIELD_FLOAT:
        m_floats.resize(values);
        break;
    case DATA_FIELD_INT:
        m_ints.resize(values);
        break;
    case DATA_FIELD_STRING:
        m_strings.resize(values);
        break;
    }
}

int cDataItem::At(int field, int entry) const
{
    if (field < 0 || field >= m_nFields || entry < 0 || entry >= m_nEntries) return -1;
    return entry * m_nFields + field;
}

int cDataItem::Grow(int field, int entry)
{
    if (field < 0 || field >= m_nFields || entry < 0) return -1;
    if (entry >= m_nEntries) SetItemCount(entry + 1);
    return At(field, entry);
}

float cDataItem::GetFloat(int field, int entry) const
{
    const int at = At(field, entry);
    return at >= 0 && m_type == DATA_FIELD_FLOAT ? m_floats[at] : 0.0f;
}

int cDataItem::GetInt(int field, int entry) const
{
    const int at = At(field, entry);
    return at >= 0 && m_type == DATA_FIELD_INT ? m_ints[at] : 0;
}

const char* cDataItem::GetString(int field, int entry) const
{
    const int at = At(field, entry);
    return at >= 0 && m_type == DATA_FIELD_STRING ? m_strings[at].c_str() : nullptr;
}

void cDataItem::Set(int field, int entry, float value)
{
    if (m_type != DATA_FIELD_FLOAT) return;
    const int at = Grow(field, entry);
    if (at >= 0) m_floats[at] = value;
}

void cDataItem::Set(int field, int entry, int value)
{
    if (m_type != DATA_FIELD_INT) return;
    const int at = Grow(field, entry);
    if (at >= 0) m_ints[at] = value;
}

void cDataItem::Set(int field, int entry, const char* value)
{
    if (m_type != DATA_FIELD_STRING) return;
    const int at = Grow(field, entry);
    if (at >= 0) m_strings[at] = value ? value : "";
}

// --- nodes ---

cDataItem* cDataItemNode::Get(const char* name, const char*, int) const
{
    if (!name) return nullptr;
    for (const std::unique_ptr<cDataItem>& child : m_children)
        if (std::strcmp(child->GetName(), name) == 0) return child.get();
    return nullptr;
}

cDataItem* cDataItemNode::Get(int i) const
{
    return i >= 0 && i < GetItemCount() ? m_children[i].get() : nullptr;
}

cDataItem* cDataItemNode::Add(std::unique_ptr<cDataItem> item)
{
    if (!item) return nullptr;
    m_children.push_back(std::move(item));
    return m_children.back().get();
}

cDataItemNode* cDataItemNode::AddNode(const char* name)
{
    return static_cast<cDataItemNode*>(Add(std::make_unique<cDataItemNode>(name)));
}

// --- keys and files ---

void cDataItemDefPool::Declare(const char* key, int fields, eDataFieldType type)
{
    if (key) m_keys.push_back({key, fields, type});
}

std::unique_ptr<cDataItem> cDataItemDefPool::CreateItem(const char* key) const
{
    if (!key) return nullptr;
    for (const tKey& declared : m_keys)
        if (declared.name == key) return std::make_unique<cDataItem>(key, declared.fields, declared.type);
    return nullptr;
}

void cDataItemFile::LoadHeader(const char* name, const char* userName, const char* rootName)
{
    m_name = name ? name : "";
    m_userName = userName ? userName : "";
    m_pRoot = std::make_unique<cDataItemNode>(rootName);
}

void cDataItemFile_Model::DeclareMesh()
{
    cDataItemDefPool& pool = GetDefPool();
    pool.Declare("bone", 1, DATA_FIELD_STRING);
    pool.Declare("vertex_pos", 3, DATA_FIELD_FLOAT);
    pool.Declare("vertex_nor", 3, DATA_FIELD_FLOAT);
    pool.Declare("vertex_uv", 2, DATA_FIELD_FLOAT);
    pool.Declare("color_rgb", 3, DATA_FIELD_FLOAT);
    pool.Declare("color_rgba", 4, DATA_FIELD_FLOAT);
    pool.Declare("triangle_indexed", 3, DATA_FIELD_INT);
    pool.Declare("triangle_strip_indexed", 1, DATA_FIELD_INT);
    pool.Declare("vertex_weight_indexed", 2, DATA_FIELD_FLOAT); // bone index, weight
}
