// Model data items, as far as render stream data build geometry from them: items are named
// tables of entries with a fixed number of fields of one kind, nodes are named items holding
// other items, and a model data file declares the keys of a mesh and owns the root node.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum eDataFieldType
{
    DATA_FIELD_FLOAT = 0,
    DATA_FIELD_INT = 1,
    DATA_FIELD_STRING = 2,
};

// A table of entries x fields. Reads outside the table give 0 (or null); a write past the last
// entry grows the table.
class cDataItem
{
public:
    cDataItem(const char* name, int fields, eDataFieldType type);
    virtual ~cDataItem() = default;
    cDataItem(const cDataItem&) = delete;
    cDataItem& operator=(const cDataItem&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    int GetFieldCount() const { return m_nFields; }
    eDataFieldType GetFieldType() const { return m_type; }
    // Entries of an item; children of a node.
    virtual int GetItemCount() const { return m_nEntries; }
    void SetItemCount(int entries);

    float GetFloat(int field, int entry) const;
    int GetInt(int field, int entry) const;
    const char* GetString(int field, int entry) const;
    void Set(int field, int entry, float value);
    void Set(int field, int entry, int value);
    void Set(int field, int entry, const char* value);

private:
    // Position of a value; -1 outside the table.
    int At(int field, int entry) const;
    // Position of a value to write, growing the table; -1 for a bad field or entry.
    int Grow(int field, int entry);

    std::string m_name;
    int m_nFields;
    eDataFieldType m_type;
    int m_nEntries = 0;
    std::vector<float> m_floats;
    std::vector<int> m_ints;
    std::vector<std::string> m_strings;
};

// A named item that holds other items (and nodes), in the order they were added.
class cDataItemNode : public cDataItem
{
public:
    explicit cDataItemNode(const char* name) : cDataItem(name, 0, DATA_FIELD_INT) {}

    int GetItemCount() const override { return static_cast<int>(m_children.size()); }
    // The first child of that exact name; null when there is none.
    cDataItem* Get(const char* name, const char* userName = nullptr, int = 0) const;
    // Null outside the children.
    cDataItem* Get(int i) const;
    cDataItem* Add(std::unique_ptr<cDataItem> item);
    cDataItemNode* AddNode(const char* name);

private:
    std::vector<std::unique_ptr<cDataItem>> m_children;
};

// The declared keys: the field count and kind each key's items have.
class cDataItemDefPool
{
public:
    void Declare(const char* key, int fields, eDataFieldType type);
    // A new empty item of the key; null for a key never declared.
    std::unique_ptr<cDataItem> CreateItem(const char* key) const;

private:
    struct tKey
    {
        std::string name;
        int fields;
        eDataFieldType type;
    };
    std::vector<tKey> m_keys;
};

// A data file in memory: its definition pool and root node.
class cDataItemFile
{
public:
    cDataItemFile() = default;
    virtual ~cDataItemFile() = default;
    cDataItemFile(const cDataItemFile&) = delete;
    cDataItemFile& operator=(const cDataItemFile&) = delete;

    // Names the file and makes an empty root node of that name (replacing the previous root).
    void LoadHeader(const char* name, const char* userName, const char* rootName);
    cDataItemNode* GetRoot() const { return m_pRoot.get(); }
    cDataItemDefPool& GetDefPool() { return m_defPool; }

private:
    std::string m_name;
    std::string m_userName;
    std::unique_ptr<cDataItemNode> m_pRoot;
    cDataItemDefPool m_defPool;
};

// A model data file: declares the mesh keys ("bone", "vertex_pos", "vertex_nor", "vertex_uv",
// "color_rgb", "color_rgba", "triangle_indexed", "triangle_strip_indexed",
// "vertex_weight_indexed").
class cDataItemFile_Model : public cDataItemFile
{
public:
    void DeclareMesh();
};
