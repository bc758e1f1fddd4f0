// cStrHash: the script system's chained string hash (class, object, state and function names).
#pragma once

#include "quorblet/mem_pool.h"

// One hash node: a name and its value. Each bucket starts with a head node without a name.
struct cHNod
{
    QB_POOLED_CLASS()

    cHNod* next;
    char* name;
    int value;
};

// A name's key is the sum of its characters (signed bytes) up to the end or the first blank,
// brought into 0 .. buckets - 1. Names are equal when they agree up to the end or a blank, so
// "name tail" finds "name". Equal names keep their insertion order. Unless SetNoDelete is set,
// the hash owns and frees the names it holds.
class cStrHash
{
    QB_POOLED_CLASS()

    static cStrHash* Create(int buckets);
    static void Destroy(cStrHash*& hash);

    // Appends a node holding a copy of the name (null stays null); returns the copy.
    char* Add(const char* name, int value);
    // Appends a node holding the caller's pointer itself; returns it.
    char* Insert(char* name, int value);

    cHNod* Get(const char* name) const;
    cHNod* Get(const char* name, int bucket) const;
    cHNod* Get(int bucket, int value) const;
    cHNod* GetNext(const char* name, cHNod* node) const;
    void Delete(cHNod* node);

    cHNod* GetTableEntry(int bucket) const { return m_table[bucket]; }
    int Zero() const;
    int Key(const char* name) const { return GetKey(name, m_dim); }
    static int GetKey(const char* name, int buckets);
    static int SameName(const char* a, const char* b);
    int GetDim() const { return m_dim; }
    void SetNoDelete(int flag) { m_noDelete = flag; }
    // True when the buckets live inside the hash object (4 buckets or fewer).
    bool UsesInlineBuckets() const { return m_table == m_inline; }

private:
    explicit cStrHash(int buckets);
    ~cStrHash();
    cHNod* Append(char* name, int value);

    static constexpr int kInlineBuckets = 4;
    cHNod** m_table;
    int m_dim;
    int m_noDelete = 0;
    cHNod* m_inline[kInlineBuckets];
};
