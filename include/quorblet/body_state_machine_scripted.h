// cScriptedBodyStateMachine: a body state machine whose states and decisions live in a script
// class. The machine a part holds creates one script object of the named class (itself a
// cScriptedBodyStateMachine made by the class manager, with the same part) and forwards commands,
// messages, state changes and the frame update to it; the script calls the exported functions on
// its own object, and its latent waits for an animation status are polled by the class manager.
#pragma once

#include "quorblet/body_state_machine.h"
#include "quorblet/script_handle.h"

struct cFncHandle;

// Latent kinds of the machine's waits (the script system uses 1 and 2).
enum
{
    LATENT_ANIM_STATUS = 3,
    LATENT_CHANNEL_STATUS = 4,
};

class cScriptedBodyStateMachine : public cBodyStateMachine
{
    QB_MODEL_CLASS(cScriptedBodyStateMachine)

public:
    cScriptedBodyStateMachine() = default;
    // Frees the function handles and removes the script object.
    ~cScriptedBodyStateMachine() override;
    cScriptedBodyStateMachine(const cScriptedBodyStateMachine&) = delete;
    cScriptedBodyStateMachine& operator=(const cScriptedBodyStateMachine&) = delete;

    // --- script registration ---
    cExportInf* ScrExport() override;
    cClassReplicator* GetManager() const override { return &m_replicator; }
    // Updates the script object for the frame time.
    void Update(float frameTime) override;
    // Begins the script object.
    void Begin() override;
    void LatentKill() override;
    // Ends a wait for an animation status once the status reaches the threshold.
    int LatentCare() override;
    static cBaseClass* CreateScriptObject() { return new cScriptedBodyStateMachine; }
    static cClassReplicator m_replicator;

    // --- engine side ---
    // Also the part of the script object.
    void SetPart(cModelPart* part) override;
    // Makes the script object of the class, which must extend cScriptedBodyStateMachine; 0
    // (logged) when it cannot be made.
    int Create(const char* className) override;
    void Evaluate() override;
    void OnMessage(int first, int second) override;
    // Does nothing for the current state's name; refused while the script waits.
    int GotoState(const char* state) override;
    const char* GetCurrentState() const override;
    int GetScrObjIdx() const { return m_nScrObjIdx; }
    float GetWaitThreshold() const { return m_fWaitThreshold; }
    int GetWaitChannel() const { return m_nWaitChannel; }
    // The script object index and, with one, its wait threshold.
    int GameSave(cByteStream& stream) override;
    int GameLoad(cByteStream& stream) override;

    // --- script side: latent waits ---
    void WaitForAnim(float status);
    void WaitForAnimFix(int thousandths);
    void WaitForAnimFixOnChannel(int thousandths, int channel);

protected:
    // The machine's script object; null when there is none (or it has gone).
    cScriptedBodyStateMachine* GetObjectA() const;

private:
    // The status a wait of kind LATENT_ANIM_STATUS or LATENT_CHANNEL_STATUS compares; ANIM_TIME_END
    // without a part or wait channel.
    float PartStatus() const;
    float WaitChannelStatus() const;
    // Takes the script object at that index, looks up its functions and gives it the part.
    void Bind(int index, cScriptedBodyStateMachine* object);
    // Frees the handles and removes the script object, if any.
    void Release();

    int m_nScrObjIdx = -1;
    tScrRecordHandle m_record = {};
    cFncHandle* m_pEvaluate = nullptr;
    cFncHandle* m_pOnMessage = nullptr;
    float m_fWaitThreshold = 0.0f;
    int m_nWaitChannel = -1;
};
