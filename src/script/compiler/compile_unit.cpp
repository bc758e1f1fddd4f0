// Tables of one compilation.
#include "script/compiler/compile_unit.h"

cScrUnit::cScrUnit()
{
    identifiers.CreateHash();
}

cGlDef* cScrUnit::NewDef(int kind, int name, cTreeNod* node)
{
    // A deque does not move its elements when it grows at the end, so the returned pointer stays
    // valid as more records are made. The record is not entered in classes, functions or constants
    // here.
    cGlDef& def = m_defs.emplace_back();
    def.kind = kind;
    def.name = name;
    def.node = node;
    def.file = node ? node->file : 0;
    return &def;
}

const char* cScrUnit::Identifier(int index) const
{
    // An index outside the table, such as -1 for no name, gives an empty string rather than null.
    return index >= 0 && index < identifiers.Count() ? identifiers.Get(index) : "";
}

int cScrUnit::Report(const cTreeNod* node, int code, int identifier)
{
    return diagnostics.Report(node ? node->file : -1, code, node ? node->line : 0,
                              identifier >= 0 ? Identifier(identifier) : nullptr);
}

int cScrUnit::Report(const cTreeNod* node, int code, const char* text)
{
    return diagnostics.Report(node ? node->file : -1, code, node ? node->line : 0, text);
}

cGlDef* cScrUnit::FindClass(int name) const
{
    const int index = FindClassIndex(name);
    return index >= 0 ? classes[index] : nullptr;
}

int cScrUnit::FindClassIndex(int name) const
{
    // Compares identifier indices, not text; the first of several equal names wins.
    for (size_t i = 0; i < classes.size(); ++i)
    {
        if (classes[i]->name == name) return static_cast<int>(i);
    }
    return -1;
}

int cScrUnit::FindImportClass(int name) const
{
    // Imported classes are looked up by text, not by identifier index.
    return name >= 0 ? imports.FindClass(Identifier(name)) : -1;
}

bool cScrUnit::IsGlobalFunction(int name) const
{
    for (const cGlDef* function : functions)
    {
        if (function->name == name) return true;
    }
    return false;
}

cGlDef* cScrUnit::FindConstant(int name) const
{
    for (cGlDef* constant : constants)
    {
        if (constant->name == name) return constant;
    }
    return nullptr;
}

bool cScrUnit::NameTaken(int name) const
{
    // Constants are not consulted.
    return FindClassIndex(name) >= 0 || FindImportClass(name) >= 0 || IsGlobalFunction(name);
}
