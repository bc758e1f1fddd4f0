// cBodyStateMachine: what a model part uses of the body state machine it owns, which turns body
// commands into clip changes. Machines are registered model classes made through the registry: a
// plain one ("BodyStateMachine") and a scripted one ("ScriptedBodyStateMachine"), and every
// registered machine class derives from cBodyStateMachine alone.
#pragma once

#include <cstdint>

#include "quorblet/vector.h"

class cByteStream;
class cModelPart;
class cModelReplicator;
struct tBodyCommand;

constexpr const char* BODY_STATE_MACHINE_CLASS = "BodyStateMachine";
constexpr const char* SCRIPTED_BODY_STATE_MACHINE_CLASS = "ScriptedBodyStateMachine";

class cBodyStateMachine
{
public:
    virtual ~cBodyStateMachine() = default;
    // Runs the destructor and gives the cell back to the class's pool.
    virtual void Destroy() = 0;
    virtual cModelReplicator* GetReplicator() const = 0;
    virtual void SetPart(cModelPart* part) = 0;
    // Binds the machine to its script class: 1, or 0 when the class cannot drive it.
    virtual int Create(const char* className) = 0;
    // 1 when the machine took the command.
    virtual int SetCommand(tBodyCommand& command) = 0;
    virtual void Update(float dt) = 0;
    // Starts over from the machine's first state.
    virtual void Begin() = 0;
    // 1 when the machine now is in the named state.
    virtual int GotoState(const char* state) = 0;
    // The current state's name; "" when there is none.
    virtual const char* GetCurrentState() const = 0;
    // 1 once the machine was restored from a saved game.
    virtual int IsLoaded() const = 0;
    // Sum of the rotations of the commands taken since it was last set; the torso reads and clears it.
    virtual const tVect3& GetRotation() const = 0;
    virtual void SetRotation(const tVect3& rotation) = 0;
    // Current command bits and summed rotation to zero.
    virtual void ClearCommand() = 0;
    // 1 once the machine evaluated the command it holds.
    virtual int IsEvaluated() const = 0;
    virtual uint32_t GetCommand() const = 0;
    virtual uint32_t GetExtCommand() const = 0;
    // The body state bits of the current state (the high 16 bits of a command).
    virtual uint32_t GetStateFlags() const = 0;
    // The machine's game record; GameLoad gives 0 for a damaged record.
    virtual int GameSave(cByteStream& stream) = 0;
    virtual int GameLoad(cByteStream& stream) = 0;
};

// A machine of the registered class; null (logged) for a null record or a class that is not a
// body state machine.
cBodyStateMachine* CreateBodyStateMachine(const cModelReplicator* record);
