// cRenderPipelineReplicator: the registration record of a pipeline class or a stream-data class,
// and the two tables (64 records each) that name the classes a shader or a model may instance.
// Records are static objects that live for the whole run; the tables do not own them. Names are
// matched exactly (case-sensitive).
#pragma once

struct lua_State;

class cRenderPipelineReplicator
{
public:
    using tInstanceFunction = void* (*)();
    using tLuaRegistrationFunction = void (*)(lua_State*);

    static constexpr int MAX_REPLICATORS = 64;

    // Registers nothing.
    cRenderPipelineReplicator() = default;
    // A stream-data class (AddStreamReplicator).
    cRenderPipelineReplicator(const char* name, tInstanceFunction instance);
    // A pipeline class (AddPipelineReplicator).
    cRenderPipelineReplicator(const char* name, tInstanceFunction instance, tLuaRegistrationFunction lua);
    cRenderPipelineReplicator(const cRenderPipelineReplicator&) = delete;
    cRenderPipelineReplicator& operator=(const cRenderPipelineReplicator&) = delete;

    const char* GetName() const { return m_szName; }
    tInstanceFunction GetInstanceFunction() const { return m_pInstance; }
    tLuaRegistrationFunction GetLuaRegistrationFunction() const { return m_pLuaRegistration; }
    void SetName(const char* name) { m_szName = name; }
    void SetInstanceFunction(tInstanceFunction instance) { m_pInstance = instance; }
    void SetLuaRegistrationFunction(tLuaRegistrationFunction lua) { m_pLuaRegistration = lua; }

    // A 65th record is the fatal error of a broken build: it is reported and not added.
    static void AddPipelineReplicator(cRenderPipelineReplicator* record);
    static void AddStreamReplicator(cRenderPipelineReplicator* record);
    static int GetNumPipelineReplicators();
    static int GetNumStreamReplicators();
    // Null outside the table.
    static cRenderPipelineReplicator* GetPipelineReplicator(int position);
    static cRenderPipelineReplicator* GetStreamReplicator(int position);
    // The first record of that exact name, in registration order; null when none.
    static cRenderPipelineReplicator* FindPipelineReplicator(const char* name);
    static cRenderPipelineReplicator* FindStreamReplicator(const char* name);

private:
    const char* m_szName = nullptr;
    tInstanceFunction m_pInstance = nullptr;
    tLuaRegistrationFunction m_pLuaRegistration = nullptr;
};

extern cRenderPipelineReplicator* g_arrPipelineReplicators[cRenderPipelineReplicator::MAX_REPLICATORS];
extern int g_nPipelineReplicators;
extern cRenderPipelineReplicator* g_arrStreamReplicators[cRenderPipelineReplicator::MAX_REPLICATORS];
extern int g_nStreamReplicators;
