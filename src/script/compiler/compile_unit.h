// cScrUnit: everything one compilation owns: the identifier and string tables, the syntax tree,
// the definition records, the imported export table and the reporter. The semantic passes read
// and fill it; nothing in it outlives the compilation.
#pragma once

#include "quorblet/str_table.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/gl_def.h"
#include "script/compiler/import_table.h"
#include "script/compiler/tree_node.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One field initialiser of an instance block.
struct tInstanceField
{
    int offset = 0;
    int typeTag = 0; // 0 int or bool, 1 float, 2 string; 0x10 an engine member
    uint32_t value = 0;
    const cGlDef* member = nullptr; // script member: its offset is known once classes are laid out
};

// One instance block.
struct tInstanceRecord
{
    int className = -1;    // string index
    int instanceName = -1; // string index
    int file = 0;
    int enclosing = -1;
    std::vector<tInstanceField> fields;
};

// One parsed source file.
struct tUnitFile
{
    std::string name;
    int firstString = 0;
    cTreeNod* tree = nullptr;
};

class cScrUnit
{
public:
    cScrUnit();

    cStrTable identifiers;
    cStrTable strings;
    cScrTree tree;
    cTreeNod* root = nullptr;
    std::vector<tUnitFile> files;
    cScrImports imports;
    cScrDiagnostics diagnostics;

    std::vector<cGlDef*> classes;
    std::vector<cGlDef*> functions; // global functions
    std::vector<cGlDef*> constants;
    std::vector<uint32_t> constantValues;
    std::vector<tInstanceRecord> instances;

    cGlDef* NewDef(int kind, int name, cTreeNod* node);
    const char* Identifier(int index) const;
    int Report(const cTreeNod* node, int code, int identifier = -1);
    int Report(const cTreeNod* node, int code, const char* text);

    // Lookups by identifier index.
    cGlDef* FindClass(int name) const;
    int FindClassIndex(int name) const;
    int FindImportClass(int name) const;
    bool IsGlobalFunction(int name) const;
    cGlDef* FindConstant(int name) const;
    // Class name, engine or script, or global function: what variables may not be called.
    bool NameTaken(int name) const;
    // Every definition record, in creation order.
    std::deque<cGlDef>& Definitions() { return m_defs; }

private:
    std::deque<cGlDef> m_defs;
};
