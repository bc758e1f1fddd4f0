// cRenderItemDesc: one node of the settings tree that records what the graphics hardware can do
// (root "Velquarin Render", then renderer type, adapter, window mode, depth, option, choice). A
// node owns its description and its whole subtree; deleting the root deletes the tree. Nodes are
// not copyable: each subtree has exactly one owner.
#pragma once

// A node's value: an integer in the first word, or width, height and refresh rate.
struct tRenderItemValue
{
    int word[3] = {0, 0, 0};
};

// A resolution to look up: width and height match, the refresh rate is not compared.
struct tRenderRes
{
    int width = 0;
    int height = 0;
    int refresh = 0;
};

class cRenderItemDesc
{
public:
    cRenderItemDesc() = default;
    virtual ~cRenderItemDesc();
    cRenderItemDesc(const cRenderItemDesc&) = delete;
    cRenderItemDesc& operator=(const cRenderItemDesc&) = delete;

    // Replaces the description with a copy of the text (null clears it).
    void Set(const char* description);
    void Set(int value) { m_value.word[0] = value; }
    void Set(const tRenderItemValue& value) { m_value = value; }
    void Set(const char* description, int value);
    void Set(const char* description, const tRenderItemValue& value);

    // Each appends one child and returns it. A child added with a description alone takes its
    // position among the children as its value.
    cRenderItemDesc* Add();
    cRenderItemDesc* Add(int value);
    cRenderItemDesc* Add(const char* description);
    cRenderItemDesc* Add(int value, const char* description);
    cRenderItemDesc* Add(const tRenderItemValue& value, const char* description);

    // Child i; null outside 0 .. GetSize() - 1.
    cRenderItemDesc* Get(int i) const;
    int GetSize() const { return m_nChildren; }
    tRenderItemValue& GetValue() { return m_value; }
    const tRenderItemValue& GetValue() const { return m_value; }
    int GetInt() const { return m_value.word[0]; }
    const char* GetDesc() const { return m_szDesc; }
    // Description of child i; null outside the children.
    const char* GetDesc(int i) const;

    // The direct children are searched first, in order; then, when recursive is non-zero, each
    // child's subtree depth-first in child order. Null when nothing matches.
    // The text form matches a description that contains the text (case-sensitive).
    cRenderItemDesc* FindChild(const char* text, int recursive) const;
    cRenderItemDesc* FindChild(const tRenderItemValue& value, int recursive) const;
    cRenderItemDesc* FindChild(int value, int recursive) const;
    cRenderItemDesc* FindChild(const tRenderRes& resolution, int recursive) const;

    // Walks the subtree depth-first, each level with the prefix four spaces longer; writes nothing.
    void WriteDesc(const char* prefix) const;

private:
    template <class Match> cRenderItemDesc* Find(const Match& match, int recursive) const;
    cRenderItemDesc* Append(cRenderItemDesc* child);

    char* m_szDesc = nullptr;
    tRenderItemValue m_value;
    int m_nChildren = 0;
    cRenderItemDesc** m_pChildren = nullptr;
};
