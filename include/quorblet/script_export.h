// Export information: what scripts see of an engine class (cExportInf) and each exported function,
// variable or constant (cExportKey). Names, parameter lists and constant values live in the
// "ScrExport" frame allocator.
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_frame_allocator.h"
#include "quorblet/mem_pool.h"
#include "quorblet/script_call.h"
#include "quorblet/script_types.h"

#include <cstdint>

// Keys keep at most this many parameter type codes.
constexpr int kExportMaxParams = 15;
// Key flags: the low byte holds the core function id of cBaseClass's functions.
constexpr int kExportFloatOnly = 0x100;
constexpr int kExportCoreIdMask = 0xFF;

// One exported function, variable or constant.
class cExportKey
{
    QB_POOLED_CLASS()

    int m_type = SCR_TYPE_VOID; // variable or constant type; function return type
    char* m_name = nullptr;
    int m_index = 0;            // position in its list; member variables: byte offset
    void* m_address = nullptr;  // static variables: the variable
    int m_count = 0;            // functions: parameter codes; constants: 1; variables: 0 or -editor count
    uint32_t* m_list = nullptr; // functions: parameter codes; constants: the value word
    int m_flags = 0;
    int m_latent = 0;
    tScrCall m_call; // functions: the typed adapter

    static cExportKey* Create();
    static cExportKey* GetExportKey() { return Create(); }
    static void Destroy(cExportKey*& key);
    void DestroyKey();
    int IsFloatOnly() const { return (m_flags & kExportFloatOnly) != 0; }

    // A new function key: return type, latent flag and the parameter type codes, read up to a
    // terminating -1 and at most 15 of them.
    template <class... Codes>
    static cExportKey* ExportFnc(const char* name, int latent, int type, int index, Codes... codes)
    {
        const int list[] = {static_cast<int>(codes)..., -1};
        return ExportFncCodes(name, latent, type, index, list);
    }
    static cExportKey* ExportFncCodes(const char* name, int latent, int type, int index, const int* codes);

    // Memory of the "ScrExport" allocator (created on first use).
    static void CreateAllocator();
    static void* AllocMem(int size);
    static char* CopyName(const char* name);
    static void FreeMem(void* block);
    static void ReleaseAllocator();

    static cMemFrameAllocator* s_allocator;
};

// The export information of one class.
class cExportInf
{
    QB_POOLED_CLASS()

    int m_objectSize = 0;
    cList<cExportKey*>* m_functions = nullptr;
    cList<cExportKey*>* m_variables = nullptr;
    int m_reserved = 0;
    char* m_baseName = nullptr; // "none" for a root class
    int m_baseIndex = -1;
    int m_flags = 0; // 2: root class (base "none"); at load: the project's class flags

    static cExportInf* Create();
    static void Destroy(cExportInf*& information);
    void Destroy();
    static void* AllocMem(int size) { return cExportKey::AllocMem(size); }

    void SetBaseName(const char* name);
    // Position of the first key with exactly that name, or -1.
    int SearchFnc(const char* name) const;
    int SearchVar(const char* name) const;
    void ListInfo(const char* label, const char* indent) const;

    // Appends the key; its index becomes its position.
    void AddFunction(cExportKey* key);
    void AddVariable(cExportKey* key);

private:
    static int Search(const cList<cExportKey*>* keys, const char* name);
};

// Name of a type code in listings: "void", "bool", "string", "char", "float", "int" or "obsolete".
const char* ExportTypeName(int type);

// Byte offset of a member in an object, for s_ExportVar.
template <class C, class M> int ScrMemberOffset(const C* object, M C::*member)
{
    return static_cast<int>(reinterpret_cast<const char*>(&(object->*member)) -
                            reinterpret_cast<const char*>(object));
}
