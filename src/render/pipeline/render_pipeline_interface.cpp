// cRenderPipelineInterface: look-ups in the state and parameter tables, the default states and
// functions given to a shader's script parameters, and the interface registry.
#include "quorblet/render_pipeline_interface.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"

#include <cstring>

// Gives shader scripts access to an interface's states and parameters by name or position, fills a
// script parameter block with the defaults from those tables, and keeps a registry of interface
// records. A name is turned into its table position, and that same position is the slot used in
// the script parameter block. The registry is a fixed array filled from the front, shared by
// registration and the look-ups. The function manager must exist before default functions are
// requested.
tPipelineInterfaceRepl* g_arrPipelineInterfaces[MAX_PIPELINE_INTERFACES];
int g_nPipelineInterfaces = 0;

// The base record has no name, so a search by name cannot return it even if it is registered.
tPipelineInterfaceRepl cRenderPipelineInterface::m_replicator = {nullptr, nullptr, nullptr,
                                                                 &cRenderPipelineInterface::CreateObject};

namespace
{
// A null on either side counts as different, so two missing names do not match.
bool Named(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}
} // namespace

const char* cRenderPipelineInterface::GetScriptStateName(int position)
{
    return position >= 0 && position < m_nStates ? m_pStates[position].name : nullptr;
}

const char* cRenderPipelineInterface::GetScriptParamName(int position)
{
    return position >= 0 && position < m_nParams ? m_pParams[position].name : nullptr;
}

// Returns the position of the first entry with exactly this name, or -1, which callers must test
// before using it as a slot.
int cRenderPipelineInterface::GetScriptStateIndex(const char* name)
{
    for (int i = 0; i < m_nStates; ++i)
        if (Named(m_pStates[i].name, name)) return i;
    return -1;
}

int cRenderPipelineInterface::GetScriptParamIndex(const char* name)
{
    for (int i = 0; i < m_nParams; ++i)
        if (Named(m_pParams[i].name, name)) return i;
    return -1;
}

void cRenderPipelineInterface::SetDefaultScriptStates(cRenderPipelineScriptParam* scriptParam)
{
    for (int i = 0; i < m_nStates; ++i)
        scriptParam->SetState(i, m_pStates[i].defaultValue);
}

void cRenderPipelineInterface::SetDefaultScriptFunctions(cRenderPipelineScriptParam* scriptParam)
{
    cShaderFunctionManager* manager = cShader::m_pFunctionManager;
    if (!manager)
    {
        cDebugSystem::SendToLog(21, "Pipeline parameters need the shader function manager\n");
        return;
    }
    for (int i = 0; i < m_nParams; ++i)
    {
        const tRenderPipelineParam& param = m_pParams[i];
        // A parameter without a function name is passed over, and its slot in scriptParam stays as
        // it was.
        if (!param.functionName || !*param.functionName) continue;
        cShaderFunction* f = nullptr;
        if (std::strcmp(param.functionName, "CONSTANT") == 0)
        {
            // A single constant needs no inputs, so its value goes straight from the table.
            f = manager->CreateFunction("CONSTANT", param.values, 1);
        }
        else
        {
            // Other functions take functions as inputs. A "VECTOR" entry with 1, 1, 1, 1 becomes
            // four constant functions feeding one VECTOR function; a three-value entry leaves the
            // fourth pointer null.
            cShaderFunction* constants[4] = {};
            for (int j = 0; j < param.count && j < 4; ++j)
                constants[j] = manager->CreateConstantFunction(param.values[j]);
            f = manager->CreateFunctionComplex(param.functionName, constants, param.count);
        }
        scriptParam->SetFunction(i, f);
    }
}

// Keeps the pointer, not a copy, so the record must live as long as the registry. Returns the
// record's position, or -1 with nothing stored when the array is full.
int cRenderPipelineInterface::RegisterPipelineInterface(tPipelineInterfaceRepl* record)
{
    if (g_nPipelineInterfaces >= MAX_PIPELINE_INTERFACES)
    {
        cDebugSystem::AssertHelper("g_nPipelineInterfaces < MAX_PIPELINE_INTERFACES",
                                   ".\\render\\Src\\RenderPipelineInterface", 18);
        return -1;
    }
    g_arrPipelineInterfaces[g_nPipelineInterfaces] = record;
    return g_nPipelineInterfaces++;
}

tPipelineInterfaceRepl* cRenderPipelineInterface::GetPipelineInterfaceRepl(int position)
{
    return position >= 0 && position < g_nPipelineInterfaces ? g_arrPipelineInterfaces[position] : nullptr;
}

// Goes through the records in order of registration, so of two with the same name the earlier one
// wins.
tPipelineInterfaceRepl* cRenderPipelineInterface::FindPipelineInterfaceRepl(const char* name)
{
    for (int i = 0; i < g_nPipelineInterfaces; ++i)
        if (Named(g_arrPipelineInterfaces[i]->name, name)) return g_arrPipelineInterfaces[i];
    return nullptr;
}
