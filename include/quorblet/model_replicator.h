// cModelReplicator: the registration record of a polymorphic model class. Model files name each
// object's class by its registered name, game saves by the 16-bit id; loaders create objects
// through the record with CreateModelFromReplicator.
//
// A class registers with one line in its body and one in its source file:
//     class cBone : public cBoneStatic
//     {
//         QB_MODEL_CLASS(cBone)
//         ...
//     };
//     QB_REGISTER_MODEL_CLASS(cBone, "Bone", &MODEL_REPLICATOR(cBoneStatic), 32, 8);
// A root class (no registered parent) uses QB_MODEL_ROOT_CLASS and nullptr as the parent.
#pragma once

#include "quorblet/debug_system.h"
#include "quorblet/mem_pool.h"
#include "quorblet/model_log.h"

#include <algorithm>

#include <cstdint>
#include <new>

class cModelFileSave;
class cDataStream;

// Low 16 bits of the CRC-32 register (reflected, polynomial 0xEDB88320, starting at 0xFFFFFFFF,
// no final inversion) after the bytes of the name.
constexpr uint16_t ModelClassId(const char* name)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (; *name; ++name)
    {
        crc ^= static_cast<unsigned char>(*name);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return static_cast<uint16_t>(crc);
}

class cModelReplicator
{
public:
    static constexpr int MAX_REPLICATORS = 256;
    using tCreateFunction = void* (*)();

    // Appends the record to the table; a 257th registration is fatal.
    cModelReplicator(const char* name, tCreateFunction create, cModelReplicator* parent);
    // Takes the record out of the table; the last entry moves into its slot.
    ~cModelReplicator();
    cModelReplicator(const cModelReplicator&) = delete;
    // Records are never copied: assigning one to another changes nothing.
    cModelReplicator& operator=(const cModelReplicator&) { return *this; }

    const char* GetName() const { return m_szName; }
    uint16_t GetId() const { return m_nId; }
    cModelReplicator* GetParent() const { return m_pParent; }
    void* CreateInstance() const { return m_pCreate(); }

    // 1 when this record or one of its ancestors has exactly the name (case-sensitive).
    int IsKindOf(const char* name) const;
    // 1 when this record is the given one or has it among its ancestors.
    int IsKindOf(const cModelReplicator& other) const;

    // The registered name as a model-file string.
    void WriteType(cModelFileSave* file) const;
    // The id as two raw bytes (game saves).
    void WriteType(cDataStream& stream) const;

    bool operator==(const cModelReplicator& other) const { return m_nId == other.m_nId; }
    bool operator!=(const cModelReplicator& other) const { return m_nId != other.m_nId; }

    // The first record with the name's id when its name matches too, else null: a record
    // registered later under the same id is never looked at.
    static cModelReplicator* Find(const char* name);
    static cModelReplicator* Find(uint16_t id);
    static int GetCount() { return m_nCount; }
    static cModelReplicator* GetAt(int index) { return m_table[index]; }

private:
    cModelReplicator* m_pParent;
    const char* m_szName;
    tCreateFunction m_pCreate;
    uint16_t m_nId;

    static cModelReplicator* m_table[MAX_REPLICATORS];
    static int m_nCount;
};

#define MODEL_REPLICATOR(TYPE) (TYPE::m_replModel)

// Logs a record of another kind than TYPE and gives null for it, so that a file naming a class of
// the wrong kind is treated as naming an unknown class.
int ModelReplicatorMismatch(const cModelReplicator& found, const cModelReplicator& expected);

// A new TYPE (or a class derived from it) made through the record; null for a null record, a
// record of another kind, or a full pool.
template <class TYPE> TYPE* CreateModelFromReplicator(const cModelReplicator* pRepl)
{
    if (!pRepl) return nullptr;
    if (!pRepl->IsKindOf(MODEL_REPLICATOR(TYPE)))
        return ModelReplicatorMismatch(*pRepl, MODEL_REPLICATOR(TYPE)), nullptr;
    return static_cast<TYPE*>(pRepl->CreateInstance());
}

// The registration members every model class carries; VIRTUAL_KEYWORD and OVERRIDE_KEYWORD are
// set by the two forms below.
#define QB_MODEL_CLASS_MEMBERS(Class, VIRTUAL_KEYWORD, OVERRIDE_KEYWORD)                                     \
public:                                                                                                      \
    static cModelReplicator m_replModel;                                                                     \
    static cMemFreeListAllocator m_freeList;                                                                 \
    static void* CreateModel()                                                                               \
    {                                                                                                        \
        void* cell = m_freeList.Alloc(sizeof(Class));                                                        \
        return cell ? ::new (cell) Class : nullptr;                                                          \
    }                                                                                                        \
    static cModelReplicator& GetReplicatorRef()                                                              \
    {                                                                                                        \
        return m_replModel;                                                                                  \
    }                                                                                                        \
    VIRTUAL_KEYWORD cModelReplicator* GetReplicator() const OVERRIDE_KEYWORD                                 \
    {                                                                                                        \
        return &m_replModel;                                                                                 \
    }                                                                                                        \
    const char* GetClassType() const                                                                         \
    {                                                                                                        \
        return GetReplicator()->GetName();                                                                   \
    }                                                                                                        \
    int IsKindOf(const char* name) const                                                                     \
    {                                                                                                        \
        return GetReplicator()->IsKindOf(name);                                                              \
    }                                                                                                        \
    int IsKindOf(const cModelReplicator& record) const                                                       \
    {                                                                                                        \
        return GetReplicator()->IsKindOf(record);                                                            \
    }                                                                                                        \
    VIRTUAL_KEYWORD void Destroy() OVERRIDE_KEYWORD                                                          \
    {                                                                                                        \
        this->~Class();                                                                                      \
        m_freeList.Free(this);                                                                               \
    }

#define QB_MODEL_ROOT_CLASS(Class) QB_MODEL_CLASS_MEMBERS(Class, virtual, )
#define QB_MODEL_CLASS(Class) QB_MODEL_CLASS_MEMBERS(Class, , override)

// In one source file: the record and the pool (named after the class) of a registered class.
#define QB_REGISTER_MODEL_CLASS(Class, name, parent, cellsPerBlock, alignment)                               \
    QB_POOL_INIT_PRIORITY cMemFreeListAllocator Class::m_freeList(                                           \
        #Class, sizeof(Class), cellsPerBlock, std::max<unsigned>(alignment, alignof(Class)));                \
    cModelReplicator Class::m_replModel(name, &Class::CreateModel, parent)
