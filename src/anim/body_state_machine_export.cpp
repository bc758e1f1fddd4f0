// What scripts see of the body state machines: the plain machine exports its size and base only;
// the scripted one its functions, "Random" and the body command constants.
#include "quorblet/body_command.h"
#include "quorblet/body_state_machine_scripted.h"
#include "quorblet/script_types.h"

cExportInf* cBodyStateMachine::ScrExport()
{
    cExportInf* information = cExportInf::Create();
    information->m_objectSize = sizeof(cBodyStateMachine);
    information->SetBaseName("cBaseClass");
    return information;
}

namespace
{
using K = cExportKey;
using M = cScriptedBodyStateMachine;
constexpr int kBsmVoid = SCR_TYPE_VOID;
constexpr int kBsmBool = SCR_TYPE_BOOL;
constexpr int kBsmInt = SCR_TYPE_INT;
constexpr int kBsmFloat = SCR_TYPE_FLOAT;
constexpr int kBsmString = SCR_TYPE_STRING;

void ExportBodyCommandTests(cExportInf* information)
{
    cBaseClass::s_ExportFunction(information, &M::TestBodyCmd, K::ExportFnc("TestBodyCmd", 0, kBsmBool, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::TestBodyCmdOr,
                                 K::ExportFnc("TestBodyCmdOr", 0, kBsmBool, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::TestExtBodyCmd,
                                 K::ExportFnc("TestExtBodyCmd", 0, kBsmBool, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::TestExtBodyCmdOr,
                                 K::ExportFnc("TestExtBodyCmdOr", 0, kBsmBool, -1, kBsmInt, -1));
}

void ExportPartAnimation(cExportInf* information)
{
    cBaseClass::s_ExportFunction(information, &M::StopAnim, K::ExportFnc("StopAnim", 0, kBsmVoid, -1, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnim, K::ExportFnc("SetAnim", 0, kBsmBool, -1, kBsmString, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimOnPart,
                                 K::ExportFnc("SetAnimOnPart", 0, kBsmBool, -1, kBsmInt, kBsmString, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimBlend,
                                 K::ExportFnc("SetAnimBlend", 0, kBsmBool, -1, kBsmString, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::CopyAnimFromPart,
                                 K::ExportFnc("CopyAnimFromPart", 0, kBsmVoid, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetSpeedFromAnim,
                                 K::ExportFnc("SetSpeedFromAnim", 0, kBsmVoid, -1, kBsmString, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimSmooth,
                                 K::ExportFnc("SetAnimSmooth", 0, kBsmBool, -1, kBsmString, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimSpeedFactor,
                                 K::ExportFnc("SetAnimSpeedFactor", 0, kBsmVoid, -1, kBsmFloat, -1));
    cBaseClass::s_ExportFunction(information, &M::GetAnimStatus, K::ExportFnc("GetAnimStatus", 0, kBsmFloat, -1, -1));
    cBaseClass::s_ExportFunction(information, &M::GetAnimElapsedTime,
                                 K::ExportFnc("GetAnimElapsedTime", 0, kBsmFloat, -1, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimStatus,
                                 K::ExportFnc("SetAnimStatus", 0, kBsmVoid, -1, kBsmFloat, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimElapsedTime,
                                 K::ExportFnc("SetAnimElapsedTime", 0, kBsmVoid, -1, kBsmFloat, -1));
    cBaseClass::s_ExportFunction(information, &M::GetAnimLength, K::ExportFnc("GetAnimLength", 0, kBsmFloat, -1, -1));
    cBaseClass::s_ExportFunction(information, &M::GetPartIndex, K::ExportFnc("GetPartIndex", 0, kBsmInt, -1, -1));
    cBaseClass::s_ExportFunction(information, &M::WaitForAnim,
                                 K::ExportFnc("WaitForAnim", 1, kBsmVoid, -1, kBsmFloat, -1));
    cBaseClass::s_ExportFunction(information, &M::WaitForAnimFix,
                                 K::ExportFnc("WaitForAnimFix", 1, kBsmVoid, -1, kBsmInt, -1));
}

void ExportChannelAnimation(cExportInf* information)
{
    cBaseClass::s_ExportFunction(information, &M::StopAnimOnChannel,
                                 K::ExportFnc("StopAnimOnChannel", 0, kBsmVoid, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimOnChannel,
                                 K::ExportFnc("SetAnimOnChannel", 0, kBsmBool, -1, kBsmString, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimSmoothOnChannel,
                                 K::ExportFnc("SetAnimSmoothOnChannel", 0, kBsmBool, -1, kBsmString, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimSpeedFactorOnChannel,
                                 K::ExportFnc("SetAnimSpeedFactorOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::ForceBlendOnChannel,
                                 K::ExportFnc("ForceBlendOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::GetAnimStatusOnChannel,
                                 K::ExportFnc("GetAnimStatusOnChannel", 0, kBsmFloat, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::GetAnimElapsedTimeOnChannel,
                                 K::ExportFnc("GetAnimElapsedTimeOnChannel", 0, kBsmFloat, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimStatusOnChannel,
                                 K::ExportFnc("SetAnimStatusOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetAnimElapsedTimeOnChannel,
                                 K::ExportFnc("SetAnimElapsedTimeOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::GetAnimLengthOnChannel,
                                 K::ExportFnc("GetAnimLengthOnChannel", 0, kBsmFloat, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::WaitForAnimFixOnChannel,
                                 K::ExportFnc("WaitForAnimFixOnChannel", 1, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
}

void ExportBlendTree(cExportInf* information)
{
    cBaseClass::s_ExportFunction(information, &M::CreateNode, K::ExportFnc("CreateNode", 0, kBsmInt, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::CreateBlendNode, K::ExportFnc("CreateBlendNode", 0, kBsmInt, -1, -1));
    cBaseClass::s_ExportFunction(information, &M::CreateAdditiveNode,
                                 K::ExportFnc("CreateAdditiveNode", 0, kBsmInt, -1, -1));
    cBaseClass::s_ExportFunction(information, &M::AddToNode,
                                 K::ExportFnc("AddToNode", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetNodeWeightPercentage,
                                 K::ExportFnc("SetNodeWeightPercentage", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::SetRoot, K::ExportFnc("SetRoot", 0, kBsmVoid, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &M::LinkChannel,
                                 K::ExportFnc("LinkChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, kBsmInt, -1));
}
} // namespace

cExportInf* cScriptedBodyStateMachine::ScrExport()
{
    cExportInf* information = cExportInf::Create();
    information->m_objectSize = sizeof(cScriptedBodyStateMachine);
    information->SetBaseName("cBodyStateMachine");
    ExportBodyCommandTests(information);
    ExportPartAnimation(information);
    ExportChannelAnimation(information);
    ExportBlendTree(information);
    s_ExportStaticFunction(&cBodyStateMachine::Random, K::ExportFnc("Random", 0, kBsmFloat, -1, -1), 0);
    for (const tBodyCommandConstant& constant : g_bodyCommandConstants)
        s_ExportConstantInt(constant.name, static_cast<int>(constant.value), 0);
    return information;
}
