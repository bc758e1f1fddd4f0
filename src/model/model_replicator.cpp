// The table of model class records: registration at library load, lookups by name and id.
#include "quorblet/model_replicator.h"

#include "quorblet/data_stream.h"
#include "quorblet/model_file.h"

#include <cstring>

// Zero-initialised before any constructor runs, so records may register in any order.
cModelReplicator* cModelReplicator::m_table[MAX_REPLICATORS];
int cModelReplicator::m_nCount;

cModelReplicator::cModelReplicator(const char* name, tCreateFunction create, cModelReplicator* parent)
    : m_pParent(parent), m_szName(name), m_pCreate(create), m_nId(ModelClassId(name))
{
    // A record past the limit is reported and stays out of the table, so Find cannot return it.
    if (m_nCount >= MAX_REPLICATORS)
    {
        QB_FATAL(MESHMAN_CHANNEL, "Too many replicators %d. Limit reached at %s\n", m_nCount, name);
        return;
    }
    m_table[m_nCount++] = this;
}

cModelReplicator::~cModelReplicator()
{
    for (int i = 0; i < m_nCount; ++i)
    {
        if (m_table[i] != this) continue;
        // The last record fills the gap, so table order is not kept. A record that was never
        // entered matches nothing and leaves the table alone.
        m_table[i] = m_table[--m_nCount];
        m_table[m_nCount] = nullptr;
        return;
    }
}

int cModelReplicator::IsKindOf(const char* name) const
{
    // The walk starts at the record itself, so a class is a kind of its own class, and then
    // follows the parents up to the root.
    for (const cModelReplicator* record = this; record; record = record->m_pParent)
        if (std::strcmp(record->m_szName, name) == 0) return 1;
    return 0;
}

int cModelReplicator::IsKindOf(const cModelReplicator& other) const
{
    for (const cModelReplicator* record = this; record; record = record->m_pParent)
        if (record == &other) return 1;
    return 0;
}

// Files carry the class name and data streams the 16-bit id. The two Find overloads turn either
// one back into a record.
void cModelReplicator::WriteType(cModelFileSave* file) const
{
    file->WriteString(m_szName);
}

void cModelReplicator::WriteType(cDataStream& stream) const
{
    stream.Write(static_cast<unsigned short>(m_nId));
}

cModelReplicator* cModelReplicator::Find(const char* name)
{
    cModelReplicator* record = Find(ModelClassId(name));
    // The id is derived from the name, and different names can share one. Comparing the text keeps
    // an unknown name from returning another class.
    return record && std::strcmp(record->m_szName, name) == 0 ? record : nullptr;
}

cModelReplicator* cModelReplicator::Find(uint16_t id)
{
    for (int i = 0; i < m_nCount; ++i)
        if (m_table[i]->m_nId == id) return m_table[i];
    return nullptr;
}

int ModelReplicatorMismatch(const cModelReplicator& found, const cModelReplicator& expected)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Class '%s' is not a kind of '%s'\n", found.GetName(),
                            expected.GetName());
    // The fixed 0 lets a failed kind check log and give its result in one expression.
    return 0;
}
