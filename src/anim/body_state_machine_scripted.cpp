// cScriptedBodyStateMachine: the script object the machine makes and forwards to: commands,
// messages, states, the frame update and its begin.
#include "quorblet/body_state_machine_scripted.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"
#include "quorblet/script_fnc_handle.h"

#include <cstring>

// Lets a model's machine hand its work to a script object of the same class. Create or a game load
// calls Bind, which keeps the object's index, its record handle and the handles of two script
// functions. From then on part, commands, messages, states and updates are forwarded through the
// class manager. GetObjectA looks the object up afresh for each call, because scripts may remove
// it at any time; without one the calls do nothing or return 0 or an empty name.
QB_REGISTER_MODEL_CLASS(cScriptedBodyStateMachine, "ScriptedBodyStateMachine",
                        &MODEL_REPLICATOR(cBodyStateMachine), 32, 8);

cClassReplicator cScriptedBodyStateMachine::m_replicator = {"cScriptedBodyStateMachine",
                                                            sizeof(cScriptedBodyStateMachine),
                                                            "cScriptedBodyStateMachine",
                                                            -1,
                                                            0,
                                                            nullptr,
                                                            nullptr,
                                                            nullptr};

namespace
{
cClassRegistration g_scriptedBodyStateMachineRegistration(cScriptedBodyStateMachine::m_replicator,
                                                          &cBodyStateMachine::m_replicator,
                                                          &cScriptedBodyStateMachine::CreateScriptObject);
} // namespace

cScriptedBodyStateMachine::~cScriptedBodyStateMachine()
{
    // The script object belongs to the machine and goes with it.
    Release();
}

cScriptedBodyStateMachine* cScriptedBodyStateMachine::GetObjectA() const
{
    if (m_nScrObjIdx < 0 || !g_pClassManager) return nullptr;
    // Looked up by record handle, not by index, since an index may have passed to another object.
    cObjRecord* record = g_pClassManager->GetObjectByHandle(m_record);
    return record ? dynamic_cast<cScriptedBodyStateMachine*>(g_pClassManager->TakeObject(record)) : nullptr;
}

void cScriptedBodyStateMachine::Release()
{
    cFncHandle::Destroy(m_pEvaluate);
    cFncHandle::Destroy(m_pOnMessage);
    // A script object that has gone already leaves its index to whichever object took it since.
    if (GetObjectA()) g_pClassManager->RemoveObject(m_nScrObjIdx);
    m_nScrObjIdx = -1;
    m_record = {};
}

// Needs a class manager and an index that holds this object. Callers run Release first, so older
// function handles are not lost.
void cScriptedBodyStateMachine::Bind(int index, cScriptedBodyStateMachine* object)
{
    m_nScrObjIdx = index;
    m_record = g_pClassManager->GetRecordHandle(index);
    m_pEvaluate = g_pClassManager->GetFunctionHandle(index, "Evaluate");
    m_pOnMessage = g_pClassManager->GetFunctionHandle(index, "OnMessage");
    // The part may have been set before the object existed, so it is passed on here.
    object->SetPart(m_pPart);
}

void cScriptedBodyStateMachine::SetPart(cModelPart* part)
{
    cBodyStateMachine::SetPart(part);
    if (cScriptedBodyStateMachine* object = GetObjectA()) object->SetPart(part);
}

int cScriptedBodyStateMachine::Create(const char* className)
{
    // The old object goes first, so a failed Create leaves the machine with none.
    Release();
    const int index =
        g_pClassManager && className ? g_pClassManager->CreateInstance(className, nullptr, 1, nullptr) : -1;
    if (index == -1)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Could not create scripted body state machine with class %s\n",
                                className ? className : "");
        return 0;
    }
    cObjRecord* record = g_pClassManager->GetObjectA(index);
    auto* object =
        record ? dynamic_cast<cScriptedBodyStateMachine*>(g_pClassManager->TakeObject(record)) : nullptr;
    // An object equal to this machine is refused: SetPart would forward to itself without end.
    if (!object || object == this)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Script class %s is not a cScriptedBodyStateMachine\n",
                                className);
        // The new object is not bound yet, so Release would not remove it; it has to go here.
        g_pClassManager->RemoveObject(index);
        return 0;
    }
    Bind(index, object);
    return 1;
}

void cScriptedBodyStateMachine::Evaluate()
{
    cScriptedBodyStateMachine* object = m_bEvaluated ? nullptr : GetObjectA();
    if (!object) return;
    // The command is copied before the latent test, so a waiting script sees the newest input when
    // it resumes.
    object->m_nCommand = m_nCommand;
    object->m_nExtCommand = m_nExtCommand;
    object->m_vRotation = m_vRotation;
    // A waiting script is asked again on a later frame.
    if (object->IsLatent()) return;
    if (!m_pEvaluate) return;
    g_pClassManager->ExecuteByClass(m_pEvaluate, m_nScrObjIdx, nullptr, 0);
    // Set only after the script has run. While it waits, the flag stays 0, and SetCommand accepts
    // even an unchanged command and tries again.
    m_bEvaluated = 1;
}

void cScriptedBodyStateMachine::OnMessage(int first, int second)
{
    if (!m_pOnMessage || !GetObjectA()) return;
    // Script arguments are raw 32-bit words: -1 is passed as 0xFFFFFFFF.
    const uint32_t args[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(second)};
    g_pClassManager->ExecuteByClass(m_pOnMessage, m_nScrObjIdx, args, 2);
}

int cScriptedBodyStateMachine::GotoState(const char* state)
{
    if (!GetObjectA() || !state) return 0;
    // Asking for the current state succeeds without restarting it, whereas the plain machine would
    // end and begin it again.
    if (std::strcmp(GetCurrentState(), state) == 0) return 1;
    return g_pClassManager->SetState(m_nScrObjIdx, state);
}

const char* cScriptedBodyStateMachine::GetCurrentState() const
{
    const char* name = GetObjectA() ? g_pClassManager->GetCurrentStateName(m_nScrObjIdx) : nullptr;
    // Never null, so GotoState can compare it directly.
    return name ? name : "";
}

void cScriptedBodyStateMachine::Begin()
{
    // BeginOne takes the record, not the index, hence the second lookup.
    if (GetObjectA()) g_pClassManager->BeginOne(g_pClassManager->GetObjectA(m_nScrObjIdx));
}

void cScriptedBodyStateMachine::Update(float frameTime)
{
    if (GetObjectA()) g_pClassManager->UpdateOne(m_nScrObjIdx, frameTime);
}
