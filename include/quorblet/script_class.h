// Runtime records of the script classes of loaded projects: classes, their variables, functions
// and states. The project loader fills them; the class manager and the machine read them.
// Names are interned elsewhere (the machine's name hash) and are not owned by the records.
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_pool.h"

#include <cstdint>

class cStrHash;

// One entry of a core function table or function entry table.
struct tScrEntry
{
    int start;      // instruction pointer (file << 22 | index); negative when absent
    int frameWords; // frame size in words
    int link;       // the project's link word
};

// Word 1 of an object's words names the function entry table of its current state as
// (class index + 1) | (state index + 1) << 16, so that it fits a script slot; 0 names none.
constexpr uint32_t ScrFncTableWord(int classIndex, int stateIndex)
{
    return (static_cast<uint32_t>(classIndex) + 1u) | (static_cast<uint32_t>(stateIndex) + 1u) << 16;
}
constexpr int ScrFncTableClass(uint32_t word)
{
    return static_cast<int>(word & 0xFFFF) - 1;
}
constexpr int ScrFncTableState(uint32_t word)
{
    return static_cast<int>(word >> 16) - 1;
}

// A script variable: its type code, byte offset in the object's words and flags.
struct cVarClass
{
    QB_POOLED_CLASS()

    const char* name;
    int type;
    int offset;
    int flags;

    static cVarClass* Create(const char* name, int type, int offset, int flags);
    static void Destroy(cVarClass*& variable);
};

// A script function, shared by reference between a class and its states when declared alike.
// packed: bits 0-15 reference count, bit 16 latent, bits 17-31 parameter count.
struct cFncClass
{
    QB_POOLED_CLASS()

    const char* name;
    int returnType;
    uint32_t packed;
    int word;      // the project's word (a global function's start instruction)
    int frameSize; // in bytes
    uint32_t* params;

    // A record with one reference and a copy of the parameter types.
    static cFncClass* Create(const char* name, int returnType, int latent, int paramCount, int word,
                             int frameSize, const uint32_t* params);
    void AddRef() { ++packed; }
    // Drops one reference; the record is freed with the last one.
    static void Release(cFncClass*& function);

    int GetRefCount() const { return static_cast<int>(packed & 0xFFFF); }
    int IsLatent() const { return static_cast<int>(packed >> 16 & 1); }
    int GetParamCount() const { return static_cast<int>(packed >> 17); }
    // Same name, parameter count, frame size, return type and parameter types.
    bool IsSame(const cFncClass& other) const;
};

// A state of a script class: its own functions and tables.
struct cStaClass
{
    QB_POOLED_CLASS()

    const char* name;
    const char* baseName;
    int words[3];
    int fncEntryCount;
    int coreEntryCount;
    cList<cFncClass*>* functions;
    cStrHash* fncHash; // function name -> position, 4 buckets, names not owned
    tScrEntry* fncEntryTable;
    tScrEntry* coreTable;

    // Empty lists and hash; tables of the given sizes filled with absent entries.
    static cStaClass* Create(const char* name, const char* baseName, int fncEntryCount, int coreEntryCount);
    static void Destroy(cStaClass*& state);
    // Adds the function (taking a reference held by the caller) and its name to the hash.
    void AddFunction(cFncClass* function);
};

// A script class of a loaded project.
struct cScrClass
{
    QB_POOLED_CLASS()

    const char* name;
    const char* baseName;
    int varSize;    // bytes of the object's variables (words x 4)
    int engineBase; // import index of the engine class it extends directly; -1 for a script base
    int flags;      // bit 0: creatable
    int varCount;
    int fncEntryCount;
    int coreEntryCount;
    tScrEntry* coreTable; // the default state's core function table
    cList<cVarClass*>* variables;
    cList<cFncClass*>* functions;
    cList<cStaClass*>* states;
    cStrHash* stateHash;      // state name -> state index, 4 buckets, names not owned
    tScrEntry* fncEntryTable; // entry 0: construction code; entry i + 1: function i
    uint8_t baseKind;
    uint8_t extendsEngine;

    static cScrClass* Create(const char* name, const char* baseName, int fncEntryCount, int coreEntryCount);
    static void Destroy(cScrClass*& scrClass);
    void AddState(cStaClass* state);

    int IsCreatable() const { return flags & 1; }
    int GetVarWords() const { return varSize / 4; }
    int GetStateCount() const;
    // The core function table of a state (-1: the default state); null for an unknown state.
    const tScrEntry* GetCoreTable(int stateIndex) const;
    // Position of the first function with exactly that name, or -1.
    int FindFunction(const char* functionName) const;
    // The function entry of core function id in the state's table; null when the table lacks it.
    const tScrEntry* GetCoreEntry(int stateIndex, int coreId) const;
};

// Tables of entries with every start marked absent.
tScrEntry* CreateScrEntryTable(int count);
void DestroyScrEntryTable(tScrEntry*& table);
