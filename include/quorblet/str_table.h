// cStrTable: a list of strings found by position or by text, optionally through a cStrHash.
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_pool.h"
#include "quorblet/str_hash.h"

// Without a hash the table owns copies of its strings; with one, each string is the hash node's
// own copy and the hash maps the string to its position.
class cStrTable
{
public:
    cStrTable();
    ~cStrTable();
    cStrTable(const cStrTable&) = delete;
    cStrTable& operator=(const cStrTable&) = delete;

    // Position of the new string (a null or empty string is stored as "" when there is no hash).
    int Add(const char* text);
    // Position of the string (through the hash when there is one), or -1.
    int Find(const char* text) const;
    // Position of the first exact match at or after start, or -1.
    int FindFrom(const char* text, int start) const;
    // Moves the strings into a new hash of 64 buckets.
    void CreateHash();
    // Frees the strings and empties the table; a table with a hash gets a fresh one of 39 buckets.
    void Clear();

    int Count() const { return m_strings.Count(); }
    const char* Get(int position) const { return m_strings[position]; }
    bool HasHash() const { return m_hash != nullptr; }

private:
    cList<char*> m_strings;
    cStrHash* m_hash = nullptr;
};
