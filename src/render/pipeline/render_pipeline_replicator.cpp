// The pipeline and stream-data class tables. They are plain arrays, zero before any static
// initialiser runs, so records may register from any initialiser.
#include "quorblet/render_pipeline_replicator.h"

#include "quorblet/debug_system.h"

#include <cstring>

// Records class replicators in two fixed tables, one for pipelines and one for stream data.
// Constructing a record enters it: the three-argument constructor fills the pipeline table, the
// two-argument one the stream table. The public functions for adding and finding records wrap the
// table they need in a tReplicatorTable and share Add, At and Find. The tables keep bare pointers
// and nothing here takes one out, so a record must live as long as lookups are made.
cRenderPipelineReplicator* g_arrPipelineReplicators[cRenderPipelineReplicator::MAX_REPLICATORS];
int g_nPipelineReplicators = 0;
cRenderPipelineReplicator* g_arrStreamReplicators[cRenderPipelineReplicator::MAX_REPLICATORS];
int g_nStreamReplicators = 0;

namespace
{
struct tReplicatorTable
{
    cRenderPipelineReplicator** records;
    // A reference, so Add advances the global counter even through a const table.
    int& count;
    const char* kind;     // for the message
    const char* function; // for the report's location
    int line;
};

tReplicatorTable Pipelines()
{
    return {g_arrPipelineReplicators, g_nPipelineReplicators, "pipeline",
            "cRenderPipelineReplicator::AddPipelineReplicator", 40};
}
tReplicatorTable Streams()
{
    return {g_arrStreamReplicators, g_nStreamReplicators, "stream",
            "cRenderPipelineReplicator::AddStreamReplicator", 24};
}

void Add(const tReplicatorTable& table, cRenderPipelineReplicator* record)
{
    // A full table refuses the record before anything is written past the array; if the raising
    // call returns, the record stays unlisted.
    if (table.count >= cRenderPipelineReplicator::MAX_REPLICATORS)
    {
        cDebugSystem::EnableMsgStorage(1);
        cDebugSystem::SendPrefixToLog("Error", ".\\render\\Src\\RenderPipelineReplicator", table.line,
                                      table.function);
        cDebugSystem::SendToLogRaiseException(21, "Too many %s replicators %d. Limit reached at %s\n",
                                              table.kind, cRenderPipelineReplicator::MAX_REPLICATORS,
                                              record->GetName() ? record->GetName() : "");
        return;
    }
    // Positions run from 0 without gaps in order of registration, which across source files
    // follows the unspecified order of static initialisation, so a position should not be stored
    // as a lasting identifier.
    table.records[table.count++] = record;
}

cRenderPipelineReplicator* At(const tReplicatorTable& table, int position)
{
    return position >= 0 && position < table.count ? table.records[position] : nullptr;
}

cRenderPipelineReplicator* Find(const tReplicatorTable& table, const char* name)
{
    // Add accepts equal names, and the first one registered is found. Records without a name are
    // skipped, as strcmp needs two real strings.
    for (int i = 0; name && i < table.count; ++i)
        if (table.records[i]->GetName() && std::strcmp(table.records[i]->GetName(), name) == 0)
            return table.records[i];
    return nullptr;
}
} // namespace

cRenderPipelineReplicator::cRenderPipelineReplicator(const char* name, tInstanceFunction instance)
    : m_szName(name), m_pInstance(instance)
{
    AddStreamReplicator(this);
}

cRenderPipelineReplicator::cRenderPipelineReplicator(const char* name, tInstanceFunction instance,
                                                     tLuaRegistrationFunction lua)
    : m_szName(name), m_pInstance(instance), m_pLuaRegistration(lua)
{
    AddPipelineReplicator(this);
}

void cRenderPipelineReplicator::AddPipelineReplicator(cRenderPipelineReplicator* record)
{
    Add(Pipelines(), record);
}

void cRenderPipelineReplicator::AddStreamReplicator(cRenderPipelineReplicator* record)
{
    Add(Streams(), record);
}

int cRenderPipelineReplicator::GetNumPipelineReplicators()
{
    return g_nPipelineReplicators;
}

int cRenderPipelineReplicator::GetNumStreamReplicators()
{
    return g_nStreamReplicators;
}

cRenderPipelineReplicator* cRenderPipelineReplicator::GetPipelineReplicator(int position)
{
    return At(Pipelines(), position);
}

cRenderPipelineReplicator* cRenderPipelineReplicator::GetStreamReplicator(int position)
{
    return At(Streams(), position);
}

cRenderPipelineReplicator* cRenderPipelineReplicator::FindPipelineReplicator(const char* name)
{
    return Find(Pipelines(), name);
}

cRenderPipelineReplicator* cRenderPipelineReplicator::FindStreamReplicator(const char* name)
{
    return Find(Streams(), name);
}
