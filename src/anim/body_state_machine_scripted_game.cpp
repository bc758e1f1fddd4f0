// cScriptedBodyStateMachine: its game record, the script object's index and wait threshold. The
// record is player data: it is read and checked whole before the machine takes anything of it.
#include "quorblet/body_state_machine_scripted.h"

#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include <cmath>

namespace
{
struct tScriptedMachineGameRecord
{
    int32_t index = -1;
    float threshold = 0.0f;
};

// 0 (logged) when the record is cut short or its values cannot be a machine's.
int ReadScriptedMachineGameRecord(cByteStream& stream, tScriptedMachineGameRecord& record)
{
    if (!stream.Read(&record.index, sizeof record.index))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Body state machine game record cut short\n");
        return 0;
    }
    if (record.index == -1) return 1;
    if (record.index < -1 || !stream.Read(&record.threshold, sizeof record.threshold) ||
        !std::isfinite(record.threshold))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Body state machine game record damaged\n");
        return 0;
    }
    return 1;
}
} // namespace

int cScriptedBodyStateMachine::GameSave(cByteStream& stream)
{
    const cScriptedBodyStateMachine* object = GetObjectA();
    const int32_t index = object ? m_nScrObjIdx : -1;
    if (!stream.Write(&index, sizeof index)) return 0;
    return index == -1 || stream.Write(&object->m_fWaitThreshold, sizeof object->m_fWaitThreshold);
}

int cScriptedBodyStateMachine::GameLoad(cByteStream& stream)
{
    tScriptedMachineGameRecord record;
    if (!ReadScriptedMachineGameRecord(stream, record)) return 0;
    const int index = record.index == -1 || !g_pClassManager ? -1 : g_pClassManager->GetNewIdx(record.index);
    cObjRecord* scr = index >= 0 ? g_pClassManager->GetObjectA(index) : nullptr;
    auto* object = scr ? dynamic_cast<cScriptedBodyStateMachine*>(g_pClassManager->TakeObject(scr)) : nullptr;
    if (index >= 0 && (!object || object == this))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Body state machine game record names object %d, no machine\n", index);
        return 0;
    }
    Release();
    m_bLoaded = 1;
    // An object that did not come back with the game leaves the machine without one.
    if (!object) return 1;
    Bind(index, object);
    object->m_fWaitThreshold = record.threshold;
    return 1;
}
