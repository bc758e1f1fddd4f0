// cScrImports: the engine's export table as the compiler sees it: every exported class with its
// variable and function keys, and the static keys, read from the bytes of "Scripts\scripter.exp".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum eImpKind : int
{
    IMP_CLASS = 1,
    IMP_FUNCTION = 3,
    IMP_VARIABLE = 4,
    IMP_CONSTANT = 8,
};

// One function, variable or constant key. owner: index of the class, -1 for a static key.
struct tImpKey
{
    int kind = IMP_VARIABLE;
    std::string name;
    int type = 0;
    int index = 0; // member variables: byte offset; others: position in their list
    int flags = 0;
    int latent = 0;
    int owner = -1;
    std::vector<int> params;      // functions: parameter type codes
    std::vector<uint32_t> values; // constants: the value words
    int editorCount = 0;
};

struct tImpClass
{
    std::string name;
    int size = 0;
    int reserved = 0;
    int baseId = -1;
    std::vector<tImpKey> variables;
    std::vector<tImpKey> functions;
};

class cScrImports
{
public:
    // Parses a whole export table; false (with a log line) on a short or malformed table.
    bool Read(const uint8_t* data, size_t size);
    void Clear();

    int FindClass(const char* name) const;
    int ClassCount() const { return static_cast<int>(m_classes.size()); }
    const tImpClass& Class(int index) const { return m_classes[index]; }
    const std::vector<tImpKey>& StaticVariables() const { return m_staticVariables; }
    const std::vector<tImpKey>& StaticFunctions() const { return m_staticFunctions; }
    // Number of cBaseClass's core functions (highest core id + 1); -1 before an import.
    int CoreFunctionCount() const { return m_coreFunctions; }
    // Key of that name in the class or its engine bases; null when none.
    const tImpKey* FindMemberVariable(int classIndex, const char* name) const;
    // Whether the class is cBaseClass or derives from it.
    bool DerivesFromBase(int classIndex) const;
    // Base of an engine class, -1 at the root or for a bad index.
    int BaseOf(int classIndex) const;

    // For tests and tools that build a table by hand.
    tImpClass& AddClass(const std::string& name, int size, int baseId);
    tImpKey& AddStatic(tImpKey key);
    void SetCoreFunctionCount(int count) { m_coreFunctions = count; }

private:
    std::vector<tImpClass> m_classes;
    std::vector<tImpKey> m_staticVariables;
    std::vector<tImpKey> m_staticFunctions;
    int m_coreFunctions = -1;
};
