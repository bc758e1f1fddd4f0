// cDataItemDefPool: the keys a data-item file may hold and the type of each key's items. Items
// read from text are always created through the pool of the file that reads them.
#pragma once

#include "quorblet/data_item.h"

class cDataItemFile;

// One declaration: a key and its types. One type gives an item of that type; two or more give a
// custom item with one sub-item per type (none of them a node or custom item).
struct tDataItemDef
{
    static constexpr int MAX_TYPES = 16;
    char szName[cDataItem::NAME_SIZE];
    cDataItem::Type types[MAX_TYPES];
    int nTypes;
};

class cDataItemDefPool
{
public:
    static constexpr int MAX_DEFS = 64;

    cDataItemDefPool() = default;
    virtual ~cDataItemDefPool() = default;
    cDataItemDefPool(const cDataItemDefPool&) = delete;
    cDataItemDefPool& operator=(const cDataItemDefPool&) = delete;

    // Adds a declaration without types and returns its index; a key declared already is fatal.
    // -1, logged, when the pool is full.
    int AddItemDef(const char* name);
    // Appends a type; 0, logged, when the declaration is unknown or full, or when the type cannot
    // stand in a row of a custom item with others.
    int AddItemDefCustomType(int index, cDataItem::Type type);
    // Adds the declaration with the types that follow, ended by UNKNOWN. A key declared already
    // keeps its first declaration. 0, logged, when the pool or the declaration is full.
    int AddItemDef(const char* name, int type, ...);

    int GetDefCount() const { return m_nDefs; }
    const tDataItemDef* GetDef(int index) const
    {
        return index >= 0 && index < m_nDefs ? &m_defs[index] : nullptr;
    }
    // The index of the key's declaration, or -1.
    int FindDef(const char* name) const;

    // A new empty item of the key; null for a key not declared or declared without a type.
    cDataItem* CreateItem(const char* name) const;
    // A new empty item of that type carrying the name; null for a code outside 0 .. 6.
    static cDataItem* CreateItem(const char* name, cDataItem::Type type);
    static void DestroyItem(cDataItem*& item);

    // The definition-pool file. Load returns 0 when the file cannot be read; broken text is fatal.
    int Load(const char* path);
    int Save(const char* path) const;
    // Adds the declarations of a pool file held in memory; 0, logged, when it is broken (the pool
    // is then left as it was).
    int LoadText(const char* name, const char* text, unsigned size);

private:
    // Adds the "type" items of a read pool file, all or none; 0, traced, for a word naming no
    // type, a key declared twice or too many keys.
    int AddDefsFrom(cDataItemFile& file);
    // The declaration a "type" item describes; 0, traced, when it cannot be one.
    static int DefFromItem(cDataItemFile& file, const cDataItem& item, tDataItemDef& def);
    static int AcceptsType(const tDataItemDef& def, cDataItem::Type type);

    tDataItemDef m_defs[MAX_DEFS] = {};
    int m_nDefs = 0;
};
