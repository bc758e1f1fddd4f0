// cPT: the property tree an editing tool reads for an effect class or an effect: a flat list of
// groups (a class or modifier header) each followed by its commands (one per script property,
// with its argument format and its current values as text). The tree owns its items; insertions
// stop at 2048 items. FormatStringFloats tidies the number texts stored in it.
#pragma once

#include <cstdint>

enum ePTPropKind : uint32_t
{
    PT_PROP = 1112215,
    PT_PROP_CMD = 1112216,
    PT_PROP_GRP = 1112217,
};

// One item: its kind, name, description and editor kind (a "PBROWSER_" value).
class cPTProp
{
public:
    cPTProp() = default;
    explicit cPTProp(uint32_t kind) : m_nKind(kind) {}
    virtual ~cPTProp() = default;
    cPTProp(const cPTProp&) = delete;
    cPTProp& operator=(const cPTProp&) = delete;
    // Copies from an item of the same kind only.
    virtual void Copy(const cPTProp& source);
    // A new item of this one's kind with its fields.
    cPTProp* Clone() const;

    // Bounded writes of the text fields.
    void SetName(const char* name);
    void SetDescription(const char* description);

    uint32_t m_nKind = PT_PROP;
    char m_szName[32] = {};
    char m_szDescription[256] = {};
    int m_nEditor = 0;
};

// A script property: its argument format and its values as text.
class cPTPropCmd : public cPTProp
{
public:
    cPTPropCmd() : cPTProp(PT_PROP_CMD) {}
    void Copy(const cPTProp& source) override;
    void SetFormat(const char* format);
    void SetValues(const char* values);

    char m_szFormat[256] = {};
    char m_szValues[4096] = {};
};

// A class or modifier header: its class id and the number of commands after it.
class cPTPropGrp : public cPTProp
{
public:
    cPTPropGrp() : cPTProp(PT_PROP_GRP) {}
    void Copy(const cPTProp& source) override;

    int m_nClassId = 0;
    int m_nProps = 0;
};

class cPT
{
public:
    static constexpr int MAX_ITEMS = 2048;

    cPT() = default;
    virtual ~cPT() { Clear(); }
    cPT(const cPT&) = delete;
    cPT& operator=(const cPT&) = delete;

    // A copy of the item at index (0 <= index <= count); later items move up.
    void InsertCmd(int index, const cPTPropCmd& command);
    void InsertGrp(int index, const cPTPropGrp& group);
    // The commands after the source's group at sourceIndex, to index onwards.
    void InsertPTCmd(int index, const cPT* source, int sourceIndex);
    // The source's group at sourceIndex and its commands, at a group boundary (index holds a
    // group or is the count).
    void InsertPTGrp(int index, const cPT* source, int sourceIndex);
    // Deletes the item at index, of any kind.
    void DeleteCmd(int index);
    // Deletes the group at index and its commands.
    void DeleteGrp(int index);
    void Clear();

    int GetCount() const { return m_nCount; }
    cPTProp* GetItem(int index) const { return index >= 0 && index < m_nCount ? m_pItems[index] : nullptr; }
    int IsGroup(int index) const;
    int IsCommand(int index) const;

    int m_nId = 0;
    char m_szName[32] = {};

private:
    // Takes ownership of the item at index; false (the item deleted) when index is out of range
    // or the tree is full.
    bool Place(int index, cPTProp* item);
    // Index after the commands that follow sourceIndex in source.
    static int CommandsEnd(const cPT* source, int sourceIndex);

    int m_nCount = 0;
    cPTProp* m_pItems[MAX_ITEMS] = {};
};

// Removes trailing zeros of the decimal numbers in text, and the point when nothing is left
// after it: "36000.000000, 1.500000" becomes "36000, 1.5". A null text is ignored.
void FormatStringFloats(char* text);
