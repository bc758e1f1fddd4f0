// The data-item tree: named, typed items, each holding an array of values of one type, child
// items (a node) or a row of typed sub-items (a custom item). Data-item text files are read into
// such trees and written from them (data_item_file.h); the Create operations of bones, controls
// and meshes and the render stream data pick their values out of a node by key.
//
// An item holds at most 65,535 values: storing at a higher index fails (and fails a reading).
// Reads outside the item count give 0 or null.
#pragma once

#include "quorblet/debug_system.h"

#include <cstdint>

class cDataItem;
class cDataItemFile;

// What an array element owns, released when it is replaced or the array shrinks.
inline void DataItemRelease(int) {}
inline void DataItemRelease(float) {}
inline void DataItemRelease(char* text)
{
    if (text) cDebugSystem::SafeFree(text);
}
void DataItemRelease(cDataItem* item);

// The value array of every typed item: a block of the tracked heap with a 16-bit capacity (the
// item count) and a used count, one past the highest index ever stored. Slots from the used count
// up to the capacity hold zero.
template <class T> class tDataItemArray
{
public:
    static constexpr int MAX_COUNT = 0xFFFF;

    tDataItemArray() = default;
    ~tDataItemArray() { Resize(0); }
    tDataItemArray(const tDataItemArray&) = delete;
    tDataItemArray& operator=(const tDataItemArray&) = delete;

    int GetCount() const { return m_nCount; }
    T Get(int index) const { return index >= 0 && index < m_nCount ? m_pItems[index] : T{}; }

    // Resizes to n slots, releasing what falls off the end; 0 for n outside 0 .. 65,535.
    int Resize(int n)
    {
        if (n < 0 || n > MAX_COUNT) return 0;
        for (int i = n; i < m_nUsed; ++i)
            DataItemRelease(m_pItems[i]);
        if (n < m_nUsed) m_nUsed = static_cast<uint16_t>(n);
        if (n == m_nCount) return 1;
        if (n == 0)
        {
            if (m_pItems) cDebugSystem::SafeFree(m_pItems);
            m_pItems = nullptr;
        }
        else
        {
            m_pItems = static_cast<T*>(cDebugSystem::SafeRealloc(n * static_cast<int>(sizeof(T)), m_pItems));
            for (int i = m_nUsed; i < n; ++i)
                m_pItems[i] = T{};
        }
        m_nCount = static_cast<uint16_t>(n);
        return 1;
    }

    // Stores the value at index (a negative index appends), releasing what it replaces. The array
    // owns the value from here on: 0, with the value released, for an index beyond 65,534.
    int Store(T value, int index)
    {
        if (index < 0) index = m_nUsed;
        if (index >= MAX_COUNT) return DataItemRelease(value), 0;
        if (index < m_nUsed && m_pItems[index] != value) DataItemRelease(m_pItems[index]);
        if (index >= m_nCount) Resize(index + 1);
        if (index >= m_nUsed) m_nUsed = static_cast<uint16_t>(index + 1);
        m_pItems[index] = value;
        return 1;
    }

    // Takes the element at index out, moving the later ones down; the caller owns it.
    T Take(int index)
    {
        Resize(m_nUsed);
        if (index < 0 || index >= m_nUsed) return T{};
        const T taken = m_pItems[index];
        for (int i = index + 1; i < m_nUsed; ++i)
            m_pItems[i - 1] = m_pItems[i];
        m_pItems[--m_nUsed] = T{};
        Resize(m_nUsed);
        return taken;
    }

private:
    T* m_pItems = nullptr;
    uint16_t m_nCount = 0;
    uint16_t m_nUsed = 0;
};

// The abstract item: its key, the user name that tells items of one key apart, and its text form.
// The Load operations return 0 after tracing an error into the file; the Save operations too.
class cDataItem
{
public:
    enum Type
    {
        UNKNOWN = -1,
        NODE = 0,
        DATE = 1,
        INT = 2,
        FLOAT = 3,
        STRING = 4,
        LITERAL = 5,
        CUSTOM = 6,
    };
    struct TypeInfo
    {
        const char* name;
        Type code;
    };
    static const TypeInfo g_arrTypeInfo[8];
    static constexpr int NAME_SIZE = 32;
    static constexpr int USER_NAME_SIZE = 64;

    // The name is cut to 31 characters.
    explicit cDataItem(const char* name);
    virtual ~cDataItem() = default;
    cDataItem(const cDataItem&) = delete;
    cDataItem& operator=(const cDataItem&) = delete;

    virtual Type GetType() const = 0;
    // The capacity of the value array.
    virtual int GetItemCount() const = 0;
    // 0 for a count outside 0 .. 65,535.
    virtual int SetItemCount(int count) = 0;
    virtual int SetWidth(int) { return 1; }
    virtual int GetWidth() const { return 1; }
    virtual int IsMultiBlock() const { return GetItemCount() > 8; }
    virtual int Load(cDataItemFile& file);
    virtual int Save(cDataItemFile& file) const;
    virtual int LoadProps(cDataItemFile& file);
    virtual int SaveProps(cDataItemFile& file) const;
    virtual int LoadItem(cDataItemFile& file, int index) = 0;
    virtual int SaveItem(cDataItemFile& file, int index) const = 0;

    const char* GetName() const { return m_szName; }
    const char* GetUserName() const { return m_szUserName; }
    // Null or empty clears it; a longer name is cut to 63 characters.
    void SetUserName(const char* userName);

    // The code whose table name is exactly name, else UNKNOWN.
    static Type GetTypeCode(const char* name);
    // The table name, or null for a code outside the table.
    static const char* GetTypeName(int code);
    static int IsTypeValid(int code);

private:
    // Reads one "name", "count" or "width" property after the word that names it.
    int LoadProp(cDataItemFile& file, const char* word, int& widthSeen);
    // Values in one row: the sub-items of a custom item, else 1.
    int RowSize() const;

    char m_szName[NAME_SIZE] = {};
    char m_szUserName[USER_NAME_SIZE] = {};
};

// An item of values of one element type held in a tDataItemArray.
template <class T, cDataItem::Type TYPE> class cDataItemValues : public cDataItem
{
public:
    using cDataItem::cDataItem;

    Type GetType() const override { return TYPE; }
    int GetItemCount() const override { return m_values.GetCount(); }
    int SetItemCount(int count) override { return m_values.Resize(count); }

protected:
    tDataItemArray<T> m_values;
};

// Points in time: signed seconds since 1970-01-01 00:00 UTC. The text form is the local standard
// time (the zone's offset without summer time), read back by the same conversion, so a recorded
// time reads back unchanged at any time of year.
class cDataItemDate : public cDataItemValues<int, cDataItem::DATE>
{
public:
    using cDataItemValues::cDataItemValues;

    long Get(int index) const { return m_values.Get(index); }
    int Set(long time, int index) { return m_values.Store(static_cast<int>(time), index); }
    int SetNow(int index);
    // "%d/%d/%d %d:%d:%d" (year, month, day, hour, minute, second); 0 for a text of another form
    // or a date outside the 32-bit range.
    int SetString(const char* text, int index);
    // "%4d/%02d/%02d %02d:%02d:%02d", in one static buffer shared by all calls.
    const char* GetString(int index) const;

    int LoadItem(cDataItemFile& file, int index) override;
    int SaveItem(cDataItemFile& file, int index) const override;
};

class cDataItemInt : public cDataItemValues<int, cDataItem::INT>
{
public:
    using cDataItemValues::cDataItemValues;

    int Get(int index) const { return m_values.Get(index); }
    int Set(int value, int index) { return m_values.Store(value, index); }
    // Kept with the item; values are always written in decimal.
    void SetBase(int base) { m_nBase = static_cast<uint16_t>(base); }
    int GetBase() const { return m_nBase; }

    int LoadItem(cDataItemFile& file, int index) override;
    int SaveItem(cDataItemFile& file, int index) const override;

private:
    uint16_t m_nBase = 10;
};

class cDataItemFloat : public cDataItemValues<float, cDataItem::FLOAT>
{
public:
    using cDataItemValues::cDataItemValues;

    float Get(int index) const { return m_values.Get(index); }
    int Set(float value, int index) { return m_values.Store(value, index); }

    int LoadItem(cDataItemFile& file, int index) override;
    int SaveItem(cDataItemFile& file, int index) const override;
};

// Bare words. Only a text that reads back as the same single word can be saved.
class cDataItemLiteral : public cDataItemValues<char*, cDataItem::LITERAL>
{
public:
    using cDataItemValues::cDataItemValues;

    const char* Get(int index) const { return m_values.Get(index); }
    // Stores a heap copy of the text (null stores null).
    int Set(const char* text, int index) { return m_values.Store(cDebugSystem::sstrdup_dbg(text), index); }

    int LoadItem(cDataItemFile& file, int index) override;
    int SaveItem(cDataItemFile& file, int index) const override;
};

// Texts in double quotes. A text holding a double quote or a comment opening cannot be saved.
class cDataItemString : public cDataItemLiteral
{
public:
    using cDataItemLiteral::cDataItemLiteral;

    Type GetType() const override { return STRING; }
    int LoadItem(cDataItemFile& file, int index) override;
    int SaveItem(cDataItemFile& file, int index) const override;
};

// Child items, owned. Reserved slots that were never filled hold null.
class cDataItemNode : public cDataItemValues<cDataItem*, cDataItem::NODE>
{
public:
    using cDataItemValues::cDataItemValues;

    int IsMultiBlock() const override { return 1; }
    int Load(cDataItemFile& file) override;
    int Save(cDataItemFile& file) const override;
    int LoadItem(cDataItemFile& file, int index) override;
    int SaveItem(cDataItemFile& file, int index) const override;

    cDataItem* Get(int index) const { return m_values.Get(index); }
    // Owns the item from here on (also when the store fails, which destroys it).
    int Set(cDataItem* item, int index) { return m_values.Store(item, index); }
    cDataItem* Add(cDataItem* item) { return Set(item, -1) ? item : nullptr; }
    // The first child whose name and user name equal the non-empty ones given; with recursion,
    // the children of child nodes are searched too, one level down.
    cDataItem* Get(const char* name, const char* userName = nullptr, int recursion = 0) const;
    // The index of that very child, or -1.
    int Find(const cDataItem* item) const;
    // Detaches the child without destroying it; the caller owns it.
    cDataItem* Remove(int index) { return m_values.Take(index); }
    void Delete(int index) { DataItemRelease(m_values.Take(index)); }
    void DeleteAll() { m_values.Resize(0); }
};

// A row of typed sub-items, each a full item of its own, the declared row repeated width times.
// The item count is the first sub-item's.
class cDataItemCustom : public cDataItem
{
public:
    using cDataItem::cDataItem;

    Type GetType() const override { return CUSTOM; }
    int GetItemCount() const override;
    int SetItemCount(int count) override;
    // Repeats the declared row width times (giving it again changes nothing); 0 when the width is
    // below 1 or the sub-items would exceed 65,535.
    int SetWidth(int width) override;
    int GetWidth() const override { return m_nWidth; }
    int IsMultiBlock() const override { return GetItemCount() > 1; }
    int LoadItem(cDataItemFile& file, int index) override;
    int SaveItem(cDataItemFile& file, int index) const override;

    int GetSubItemCount() const { return m_subItems.GetCount(); }
    int SetSubItemCount(int count) { return m_subItems.Resize(count); }
    cDataItem* GetSubItem(int index) const { return m_subItems.Get(index); }
    int SetSubItem(cDataItem* item, int index) { return m_subItems.Store(item, index); }

private:
    tDataItemArray<cDataItem*> m_subItems;
    int m_nWidth = 1;
};

inline void DataItemRelease(cDataItem* item)
{
    delete item;
}

// Checked reads for the users of a tree: value row of an item of that type, or of its sub-item
// field when it is a custom item (field 0 of any other item). 0 or null when there is no such value.
float DataItemFloat(const cDataItem* item, int field, int row);
int DataItemInt(const cDataItem* item, int field, int row);
// Of a literal or string item.
const char* DataItemText(const cDataItem* item, int field, int row);
