// cStrHash: chained buckets of named values, nodes and hashes from their own pools.
#include "quorblet/str_hash.h"

#include "quorblet/debug_system.h"

#include "script/script_memory.h"

namespace
{
// Maps names to integers through buckets of singly linked nodes. Each bucket begins with a
// nameless head node, so appending and unlinking need no case for an empty chain, and lookups
// start at the node after it. Hashing and comparing both stop at a space or the terminator, which
// keeps equal names in one bucket. Unless m_noDelete is set, the table frees the names along with
// their nodes.
constexpr int kHeadValue = -1;

bool EndsName(char c)
{
    return c == '\0' || c == ' ';
}

cHNod* NewNode(char* name, int value)
{
    return new cHNod{nullptr, name, value};
}
} // namespace

QB_DEFINE_CLASS_POOL(cHNod, 512, 4);
QB_DEFINE_CLASS_POOL(cStrHash, 128, 4);

// Adds up the bytes of the name: "ab" in 10 buckets gives 97 + 98 = 195, so key 5. A sum of -23
// leaves -3, which becomes 7.
int cStrHash::GetKey(const char* name, int buckets)
{
    if (!name || buckets <= 0) return 0;
    int sum = 0;
    for (const char* c = name; !EndsName(*c); ++c)
        sum += static_cast<signed char>(*c);
    // Bytes above 127 count as negative values; the remainder is brought back into range.
    const int key = sum % buckets;
    return key < 0 ? key + buckets : key;
}

int cStrHash::SameName(const char* a, const char* b)
{
    if (!a || !b) return a == b;
    for (; !EndsName(*a) && !EndsName(*b); ++a, ++b)
    {
        if (*a != *b) return 0;
    }
    // Both names must end together: "Idle" equals "Idle 2", but not "Idle2".
    return EndsName(*a) && EndsName(*b);
}

cStrHash::cStrHash(int buckets) : m_dim(buckets > 0 ? buckets : 1)
{
    // Small tables use the array inside the object; the destructor compares the pointers to know
    // whether there is a block to free.
    m_table = m_dim <= kInlineBuckets
                  ? m_inline
                  : static_cast<cHNod**>(cDebugSystem::SafeMalloc(m_dim * static_cast<int>(sizeof(cHNod*))));
    for (int i = 0; i < m_dim; ++i)
        m_table[i] = NewNode(nullptr, kHeadValue);
}

cStrHash::~cStrHash()
{
    for (int i = 0; i < m_dim; ++i)
    {
        for (cHNod* node = m_table[i]; node;)
        {
            cHNod* next = node->next;
            if (!m_noDelete) FreeIfSet(node->name);
            delete node;
            node = next;
        }
    }
    if (m_table != m_inline) FreeIfSet(m_table);
}

cStrHash* cStrHash::Create(int buckets)
{
    return new cStrHash(buckets);
}

void cStrHash::Destroy(cStrHash*& hash)
{
    if (!hash) return;
    delete hash;
    hash = nullptr;
}

// New nodes go to the end of the chain and duplicates are not refused, so Get keeps finding the
// oldest entry of a name and GetNext reaches the later ones.
cHNod* cStrHash::Append(char* name, int value)
{
    cHNod* last = m_table[Key(name)];
    while (last->next)
        last = last->next;
    last->next = NewNode(name, value);
    return last->next;
}

char* cStrHash::Add(const char* name, int value)
{
    return Append(cDebugSystem::sstrdup_dbg(name), value)->name;
}

// Stores the caller's pointer itself, where Add stores a copy. Unless m_noDelete is set, the table
// later frees it, so it must come from the tracked heap.
char* cStrHash::Insert(char* name, int value)
{
    return Append(name, value)->name;
}

cHNod* cStrHash::Get(const char* name) const
{
    return name ? Get(name, Key(name)) : nullptr;
}

cHNod* cStrHash::Get(const char* name, int bucket) const
{
    if (!name || bucket < 0 || bucket >= m_dim) return nullptr;
    for (cHNod* node = m_table[bucket]->next; node; node = node->next)
    {
        if (SameName(node->name, name)) return node;
    }
    return nullptr;
}

cHNod* cStrHash::Get(int bucket, int value) const
{
    if (bucket < 0 || bucket >= m_dim) return nullptr;
    for (cHNod* node = m_table[bucket]->next; node; node = node->next)
    {
        if (node->value == value) return node;
    }
    return nullptr;
}

cHNod* cStrHash::GetNext(const char* name, cHNod* node) const
{
    for (node = node ? node->next : nullptr; node; node = node->next)
    {
        if (SameName(node->name, name)) return node;
    }
    return nullptr;
}

void cStrHash::Delete(cHNod* node)
{
    if (!node) return;
    // The name picks the chain, so it must be unchanged since the node was added. A node not found
    // there is left alone.
    for (cHNod* previous = m_table[Key(node->name)]; previous->next; previous = previous->next)
    {
        if (previous->next == node)
        {
            previous->next = node->next;
            if (!m_noDelete) FreeIfSet(node->name);
            delete node;
            return;
        }
    }
}

// Counts the buckets that hold nothing but their head.
int cStrHash::Zero() const
{
    int empty = 0;
    for (int i = 0; i < m_dim; ++i)
        empty += m_table[i]->next == nullptr;
    return empty;
}
