// cBodyStateMachine: turns the body commands a model part receives into animation calls on that
// part. The plain machine switches between game-made cBodyState objects by name; the scripted one
// (body_state_machine_scripted.h) leaves states and decisions to a script class. Both are
// script-visible engine classes and registered model classes, so that a part creates them by
// name and saves them by class id.
//
// The animation operations below are what the scripted machine exports to its script; they act on
// the machine's part and do nothing without one. Channel and blend-tree operations act on the
// channels and the mixed control of a multi-channel part; a channel index the part lacks is a
// logged script error and changes nothing.
#pragma once

#include "quorblet/list.h"
#include "quorblet/model_replicator.h"
#include "quorblet/script_object.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBodyState;
class cByteStream;
class cMixedAnimControl;
class cModelAnimChannel;
class cModelPart;
struct tBodyCommand;

constexpr const char* BODY_STATE_MACHINE_CLASS = "BodyStateMachine";
constexpr const char* SCRIPTED_BODY_STATE_MACHINE_CLASS = "ScriptedBodyStateMachine";

// A repeated command whose turn has a smaller squared length is ignored.
constexpr float BODY_COMMAND_MIN_ROTATION_SQ = 0.00001f;

class cBodyStateMachine : public cBaseClass
{
    QB_MODEL_ROOT_CLASS(cBodyStateMachine)

public:
    cBodyStateMachine();
    // Deletes the machine's states.
    ~cBodyStateMachine() override;
    cBodyStateMachine(const cBodyStateMachine&) = delete;
    cBodyStateMachine& operator=(const cBodyStateMachine&) = delete;

    // --- script registration ---
    cExportInf* ScrExport() override;
    cClassReplicator* GetManager() const override { return &m_replicator; }
    // The plain machine ignores the frame time.
    void Update(float) override {}
    // Begins the current state.
    void Begin() override;
    static cBaseClass* CreateScriptObject() { return new cBodyStateMachine; }
    static cClassReplicator m_replicator;

    // --- engine side ---
    virtual void SetPart(cModelPart* part);
    cModelPart* GetModelPart() const { return m_pPart; }
    // Binds the machine to a script class: the plain machine has none and gives 0.
    virtual int Create(const char* className);
    // The record's high half is replaced by the state flags word; 1 when the command was taken.
    virtual int SetCommand(tBodyCommand& command);
    virtual void Evaluate();
    // A message from the game; the plain machine ignores it.
    virtual void OnMessage(int, int) {}
    // Appends a state the machine then owns; its parent becomes the machine's part.
    virtual void AddState(cBodyState* state);
    // 1 when a state of that name (case-sensitive) is now current.
    virtual int GotoState(const char* state);
    // The current state's name; "" when there is none.
    virtual const char* GetCurrentState() const;
    // 1 once the machine was restored from a saved game.
    virtual int IsLoaded() const { return m_bLoaded; }
    // The rotations of the commands taken since the sum was last set; the torso reads and clears it.
    virtual const tVect3& GetRotation() const { return m_vRotation; }
    virtual void SetRotation(const tVect3& rotation) { m_vRotation = rotation; }
    // Current command bits and summed rotation to zero.
    virtual void ClearCommand();
    // 1 once the machine evaluated the command it holds.
    virtual int IsEvaluated() const { return m_bEvaluated; }
    virtual uint32_t GetCommand() const { return m_nCommand; }
    virtual uint32_t GetExtCommand() const { return m_nExtCommand; }
    uint32_t GetPrevCommand() const { return m_nPrevCommand; }
    uint32_t GetPrevExtCommand() const { return m_nPrevExtCommand; }
    // The body state flags (the high half of every command taken), set by the game.
    virtual uint32_t GetStateFlags() const { return m_nStateFlags; }
    void SetStateFlags(uint32_t flags) { m_nStateFlags = flags & 0xFFFF0000u; }
    cBodyState* GetPrevState() const { return m_pPrevState; }
    // The machine's game record after its class id; GameLoad gives 0 for a damaged record and
    // then changes nothing. The plain machine's record is empty.
    virtual int GameSave(cByteStream& stream);
    virtual int GameLoad(cByteStream& stream);

    // --- script side ---
    bool TestBodyCmd(int bits)
    {
        return (m_nCommand & static_cast<uint32_t>(bits)) == static_cast<uint32_t>(bits);
    }
    bool TestBodyCmdOr(int bits) { return (m_nCommand & static_cast<uint32_t>(bits)) != 0; }
    bool TestExtBodyCmd(int bits)
    {
        return (m_nExtCommand & static_cast<uint32_t>(bits)) == static_cast<uint32_t>(bits);
    }
    bool TestExtBodyCmdOr(int bits) { return (m_nExtCommand & static_cast<uint32_t>(bits)) != 0; }
    virtual int GetPartIndex();
    virtual void StopAnim();
    virtual bool SetAnim(const char* clip);
    // On the model's part of that index; a bad index is a logged script error.
    virtual bool SetAnimOnPart(int part, const char* clip);
    virtual bool SetAnimBlend(const char* clip, int milliseconds);
    // The other part's clip and elapsed time with the default blend.
    virtual void CopyAnimFromPart(int part);
    virtual void SetSpeedFromAnim(const char* clip);
    virtual bool SetAnimSmooth(const char* clip);
    virtual void SetAnimSpeedFactor(float factor);
    virtual float GetAnimStatus();
    virtual float GetAnimElapsedTime();
    virtual void SetAnimStatus(float status);
    virtual void SetAnimElapsedTime(float seconds);
    virtual float GetAnimLength();

    // Channel and blend-tree operations (whole thousandths, hundredths for a status). A missing
    // channel reads as 0; nodes are the mixed control's handles.
    virtual void StopAnimOnChannel(int channel);
    virtual bool SetAnimOnChannel(const char* clip, int channel);
    virtual bool SetAnimSmoothOnChannel(const char* clip, int channel);
    virtual void SetAnimSpeedFactorOnChannel(int thousandths, int channel);
    virtual void ForceBlendOnChannel(int thousandths, int channel);
    virtual float GetAnimStatusOnChannel(int channel);
    virtual void SetAnimStatusOnChannel(int percent, int channel);
    virtual float GetAnimElapsedTimeOnChannel(int channel);
    virtual void SetAnimElapsedTimeOnChannel(int thousandths, int channel);
    virtual float GetAnimLengthOnChannel(int channel);
    // A leaf on the channel; 0 without a mixed control or such a channel.
    virtual int CreateNode(int channel);
    virtual int CreateBlendNode();
    virtual int CreateAdditiveNode();
    virtual void AddToNode(int node, int child);
    virtual void SetNodeWeightPercentage(int node, int percent);
    virtual void SetRoot(int node);
    // The channel of the script object's part follows this part's channel, or nothing when this
    // part has no channels.
    virtual void LinkChannel(int object, int theirChannel, int myChannel);

    // Rand() / 32767: 0 to 1 inclusive.
    static float Random();

protected:
    // The part's animation channel of that index; null without a part, and otherwise a logged
    // script error naming the function.
    cModelAnimChannel* CheckedChannel(const char* function, int channel) const;
    // The model's part of that index; null (a logged script error) when there is none.
    cModelPart* ModelPart(const char* function, int index) const;
    // The part's mixed animation control; null without one.
    cMixedAnimControl* MixedControl() const;

    cList<cBodyState*> m_states{0, 16};
    cModelPart* m_pPart = nullptr;
    int m_bLoaded = 0;
    cBodyState* m_pPrevState = nullptr;
    cBodyState* m_pState = nullptr;
    uint32_t m_nPrevCommand = 0;
    uint32_t m_nPrevExtCommand = 0;
    tVect3 m_vPrevRotation = nullVect;
    uint32_t m_nCommand = 0;
    uint32_t m_nExtCommand = 0;
    tVect3 m_vRotation = nullVect;
    int m_bEvaluated = 1;
    uint32_t m_nStateFlags = 0;
};

// Makes the machine of a registered machine class in place of the record's own create function;
// tests put doubles in the machines' place this way.
using tBodyStateMachineFactory = cBodyStateMachine* (*)(const cModelReplicator& record);
// Returns the factory it replaces; null restores the records' own.
tBodyStateMachineFactory SetBodyStateMachineFactory(tBodyStateMachineFactory factory);

// A machine of the registered class; null (logged) for a null record or a class that is not a
// body state machine.
cBodyStateMachine* CreateBodyStateMachine(const cModelReplicator* record);
