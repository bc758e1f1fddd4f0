// cStrTable: owned strings in list order, or the strings of a hash that maps them to positions.
#include "quorblet/str_table.h"

#include "quorblet/debug_system.h"

#include "script/script_constants.h"
#include "script/script_memory.h"
#include <cstring>

// Keeps strings at fixed positions and finds a position by text, either by scanning the list or
// through an optional hash. Without a hash the list owns its strings; once CreateHash has run, the
// hash owns them and the list only points at them, so each release path checks m_hash first.
cStrTable::cStrTable() : m_strings(script::kStrTableCapacity, script::kStrTableGrow) {}

cStrTable::~cStrTable()
{
    if (!m_hash)
    {
        for (int i = 0; i < m_strings.Count(); ++i)
            FreeIfSet(m_strings[i]);
    }
    cStrHash::Destroy(m_hash);
}

int cStrTable::Add(const char* text)
{
    const int position = m_strings.Count();
    char* stored = m_hash ? m_hash->Add(text, position) : cDebugSystem::sstrdup_dbg(text ? text : "");
    return m_strings.AddIndex(stored);
}

// With a hash, names compare only up to a space; the scan compares the whole text. Both give the
// first position of a duplicate.
int cStrTable::Find(const char* text) const
{
    if (!m_hash) return FindFrom(text, 0);
    const cHNod* node = m_hash->Get(text);
    return node ? node->value : -1;
}

int cStrTable::FindFrom(const char* text, int start) const
{
    if (!text) return -1;
    for (int i = start < 0 ? 0 : start; i < m_strings.Count(); ++i)
    {
        if (m_strings[i] && std::strcmp(m_strings[i], text) == 0) return i;
    }
    return -1;
}

void cStrTable::CreateHash()
{
    cStrHash* hash = cStrHash::Create(script::kStrTableHashBuckets);
    for (int i = 0; i < m_strings.Count(); ++i)
    {
        char* copy = hash->Add(m_strings[i], i);
        // Strings of an earlier hash are freed with it below, after the last copy is made.
        if (!m_hash) FreeIfSet(m_strings[i]);
        m_strings[i] = copy;
    }
    cStrHash::Destroy(m_hash);
    m_hash = hash;
}

void cStrTable::Clear()
{
    if (m_hash)
    {
        cStrHash::Destroy(m_hash);
        // An empty hash takes over, so later strings are still owned by a hash.
        m_hash = cStrHash::Create(script::kStrTableClearedBuckets);
    }
    else
    {
        for (int i = 0; i < m_strings.Count(); ++i)
            FreeIfSet(m_strings[i]);
    }
    while (m_strings.Count() > 0)
        m_strings.RemoveFast(m_strings.Count() - 1);
}
