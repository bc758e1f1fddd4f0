// What scripts see of the body state machines: the plain machine exports its size and base only;
// the scripted one its functions, "Random" and the body command constants.
#include "quorblet/body_command.h"
#include "quorblet/body_state_machine_scripted.h"
#include "quorblet/script_types.h"

// Builds the export records from which scripts learn the two machine classes. Every ExportFnc
// entry gives the script name, a flag, the return type, then -1, the parameter types in order and
// a closing -1. The flag is 1 just for the three waits, which may leave the script latent. The
// entries are written by hand beside the method pointers, so a change to a method's parameters
// needs the same change here. The exported calls run on the script object, which gets its part
// from Bind and SetPart.
cExportInf* cBodyStateMachine::ScrExport()
{
    cExportInf* information = cExportInf::Create();
    information->m_objectSize = sizeof(cBodyStateMachine);
    // The base named here must agree with the parent replicator given when the class is
    // registered.
    information->SetBaseName("cBaseClass");
    return information;
}

namespace
{
using BsmKey = cExportKey;
using BsmMachine = cScriptedBodyStateMachine;
// Short names for the script type codes, so that an entry's order of types can be read against the
// method's parameters.
constexpr int kBsmVoid = SCR_TYPE_VOID;
constexpr int kBsmBool = SCR_TYPE_BOOL;
constexpr int kBsmInt = SCR_TYPE_INT;
constexpr int kBsmFloat = SCR_TYPE_FLOAT;
constexpr int kBsmString = SCR_TYPE_STRING;

// The four tests share one shape, an int mask in and a bool out. They read the command on the
// script object, which the outer machine's Evaluate copies there before it runs the script.
void ExportBodyCommandTests(cExportInf* information)
{
    cBaseClass::s_ExportFunction(information, &BsmMachine::TestBodyCmd,
                                 BsmKey::ExportFnc("TestBodyCmd", 0, kBsmBool, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::TestBodyCmdOr,
                                 BsmKey::ExportFnc("TestBodyCmdOr", 0, kBsmBool, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::TestExtBodyCmd,
                                 BsmKey::ExportFnc("TestExtBodyCmd", 0, kBsmBool, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::TestExtBodyCmdOr,
                                 BsmKey::ExportFnc("TestExtBodyCmdOr", 0, kBsmBool, -1, kBsmInt, -1));
}

void ExportPartAnimation(cExportInf* information)
{
    // A call without parameters has the two -1 marks side by side, as here.
    cBaseClass::s_ExportFunction(information, &BsmMachine::StopAnim,
                                 BsmKey::ExportFnc("StopAnim", 0, kBsmVoid, -1, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetAnim,
                                 BsmKey::ExportFnc("SetAnim", 0, kBsmBool, -1, kBsmString, -1));
    // The part index comes before the clip, the reverse of the channel calls, which put the
    // channel last.
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::SetAnimOnPart,
        BsmKey::ExportFnc("SetAnimOnPart", 0, kBsmBool, -1, kBsmInt, kBsmString, -1));
    // The int is the blend time in milliseconds, not the thousandths of a factor or status used
    // elsewhere.
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetAnimBlend,
                                 BsmKey::ExportFnc("SetAnimBlend", 0, kBsmBool, -1, kBsmString, kBsmInt, -1));
    // Only the index of the source part is passed; the target is always the machine's own part.
    cBaseClass::s_ExportFunction(information, &BsmMachine::CopyAnimFromPart,
                                 BsmKey::ExportFnc("CopyAnimFromPart", 0, kBsmVoid, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetSpeedFromAnim,
                                 BsmKey::ExportFnc("SetSpeedFromAnim", 0, kBsmVoid, -1, kBsmString, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetAnimSmooth,
                                 BsmKey::ExportFnc("SetAnimSmooth", 0, kBsmBool, -1, kBsmString, -1));
    // The factor is a float here, while SetAnimSpeedFactorOnChannel takes int thousandths: 1.5
    // here is 1500 there.
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetAnimSpeedFactor,
                                 BsmKey::ExportFnc("SetAnimSpeedFactor", 0, kBsmVoid, -1, kBsmFloat, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::GetAnimStatus,
                                 BsmKey::ExportFnc("GetAnimStatus", 0, kBsmFloat, -1, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::GetAnimElapsedTime,
                                 BsmKey::ExportFnc("GetAnimElapsedTime", 0, kBsmFloat, -1, -1));
    // The status is a float fraction here, 0.5 for half way, while SetAnimStatusOnChannel takes a
    // percentage, 50 for the same place.
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetAnimStatus,
                                 BsmKey::ExportFnc("SetAnimStatus", 0, kBsmVoid, -1, kBsmFloat, -1));
    // Takes seconds as a float; the channel call takes an int in thousandths of a second.
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetAnimElapsedTime,
                                 BsmKey::ExportFnc("SetAnimElapsedTime", 0, kBsmVoid, -1, kBsmFloat, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::GetAnimLength,
                                 BsmKey::ExportFnc("GetAnimLength", 0, kBsmFloat, -1, -1));
    // Gives a script its own part's index, or -1 without a part; SetAnimOnPart and
    // CopyAnimFromPart take indices of the same kind.
    cBaseClass::s_ExportFunction(information, &BsmMachine::GetPartIndex,
                                 BsmKey::ExportFnc("GetPartIndex", 0, kBsmInt, -1, -1));
    // The flag is 1 because this call sets a latent state: the script waits until LatentCare sees
    // the part's status reach the threshold.
    cBaseClass::s_ExportFunction(information, &BsmMachine::WaitForAnim,
                                 BsmKey::ExportFnc("WaitForAnim", 1, kBsmVoid, -1, kBsmFloat, -1));
    // The same wait with an int: 750 waits for a status of 0.75.
    cBaseClass::s_ExportFunction(information, &BsmMachine::WaitForAnimFix,
                                 BsmKey::ExportFnc("WaitForAnimFix", 1, kBsmVoid, -1, kBsmInt, -1));
}

// The channel index is the last parameter of every entry here, and the only one of the getters and
// StopAnimOnChannel.
void ExportChannelAnimation(cExportInf* information)
{
    cBaseClass::s_ExportFunction(information, &BsmMachine::StopAnimOnChannel,
                                 BsmKey::ExportFnc("StopAnimOnChannel", 0, kBsmVoid, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::SetAnimOnChannel,
        BsmKey::ExportFnc("SetAnimOnChannel", 0, kBsmBool, -1, kBsmString, kBsmInt, -1));
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::SetAnimSmoothOnChannel,
        BsmKey::ExportFnc("SetAnimSmoothOnChannel", 0, kBsmBool, -1, kBsmString, kBsmInt, -1));
    // Factor first, in thousandths, then the channel. Both are ints, so swapped arguments in a
    // script raise no type error.
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::SetAnimSpeedFactorOnChannel,
        BsmKey::ExportFnc("SetAnimSpeedFactorOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::ForceBlendOnChannel,
        BsmKey::ExportFnc("ForceBlendOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::GetAnimStatusOnChannel,
                                 BsmKey::ExportFnc("GetAnimStatusOnChannel", 0, kBsmFloat, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::GetAnimElapsedTimeOnChannel,
        BsmKey::ExportFnc("GetAnimElapsedTimeOnChannel", 0, kBsmFloat, -1, kBsmInt, -1));
    // Percent first, then channel: 25 and 1 put channel 1 a quarter into its clip.
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::SetAnimStatusOnChannel,
        BsmKey::ExportFnc("SetAnimStatusOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    // Thousandths of a second first, then channel: 1500 and 0 put channel 0 at 1.5 seconds.
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::SetAnimElapsedTimeOnChannel,
        BsmKey::ExportFnc("SetAnimElapsedTimeOnChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::GetAnimLengthOnChannel,
                                 BsmKey::ExportFnc("GetAnimLengthOnChannel", 0, kBsmFloat, -1, kBsmInt, -1));
    // Latent like the two part waits, but the wait does not start when the part lacks the channel,
    // so the script goes on at once.
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::WaitForAnimFixOnChannel,
        BsmKey::ExportFnc("WaitForAnimFixOnChannel", 1, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
}

// Nodes travel as int handles. A script makes nodes first, joins them with AddToNode, and names
// one of them with SetRoot; 0 from a create call means no node was made.
void ExportBlendTree(cExportInf* information)
{
    // The int is the channel this node plays from, not a node handle.
    cBaseClass::s_ExportFunction(information, &BsmMachine::CreateNode,
                                 BsmKey::ExportFnc("CreateNode", 0, kBsmInt, -1, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::CreateBlendNode,
                                 BsmKey::ExportFnc("CreateBlendNode", 0, kBsmInt, -1, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::CreateAdditiveNode,
                                 BsmKey::ExportFnc("CreateAdditiveNode", 0, kBsmInt, -1, -1));
    // Parent first, then child; both are handles from the create calls.
    cBaseClass::s_ExportFunction(information, &BsmMachine::AddToNode,
                                 BsmKey::ExportFnc("AddToNode", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::SetNodeWeightPercentage,
        BsmKey::ExportFnc("SetNodeWeightPercentage", 0, kBsmVoid, -1, kBsmInt, kBsmInt, -1));
    cBaseClass::s_ExportFunction(information, &BsmMachine::SetRoot,
                                 BsmKey::ExportFnc("SetRoot", 0, kBsmVoid, -1, kBsmInt, -1));
    // Object index, the other part's channel, then the script's own channel, which is the one that
    // leads.
    cBaseClass::s_ExportFunction(
        information, &BsmMachine::LinkChannel,
        BsmKey::ExportFnc("LinkChannel", 0, kBsmVoid, -1, kBsmInt, kBsmInt, kBsmInt, -1));
}
} // namespace

cExportInf* cScriptedBodyStateMachine::ScrExport()
{
    cExportInf* information = cExportInf::Create();
    // The size must be that of the scripted class, which is larger than or equal to its base,
    // because script objects are made as this class.
    information->m_objectSize = sizeof(cScriptedBodyStateMachine);
    information->SetBaseName("cBodyStateMachine");
    ExportBodyCommandTests(information);
    ExportPartAnimation(information);
    ExportChannelAnimation(information);
    ExportBlendTree(information);
    // Random is static and needs no machine. It and the constants below are exported by calls that
    // do not receive the information record.
    s_ExportStaticFunction(&cBodyStateMachine::Random, BsmKey::ExportFnc("Random", 0, kBsmFloat, -1, -1), 0);
    // Constants go out as ints with their bits kept, so one with the top bit set appears negative
    // in scripts but still works as a mask.
    for (const tBodyCommandConstant& constant : g_bodyCommandConstants)
        s_ExportConstantInt(constant.name, static_cast<int>(constant.value), 0);
    return information;
}
