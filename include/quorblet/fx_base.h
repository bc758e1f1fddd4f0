// cFXBase: one live effect. Its owner (an effect bone, the manager's cache or the game) writes
// the position and angles, calls Init once, then Update and Draw every frame, sends commands, and
// finally deletes it through cFXManager::DestroyFX. The base holds identity, life cycles, status,
// bounds and up to eight modifiers, which it owns; the concrete classes implement the commands and
// call the modifier hooks. Every random value comes from the engine's own generator (Rand).
#pragma once

#include "quorblet/box.h"
#include "quorblet/fx_class_ids.h"
#include "quorblet/math.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBoneFx;
class cFont;
class cModBase;

// What an effect's play state says.
enum eFxPlayState
{
    FX_PLAYING = 1,
    FX_STOPPED = 2,
    FX_PAUSED = 3,
    FX_FROZEN = 5,
    FX_REMOVED = 10,
};

// What SendCmd asks of an effect.
enum eFxCommand
{
    FX_CMD_PLAY = 1,
    FX_CMD_STOP = 2,
    FX_CMD_PAUSE = 3,
    FX_CMD_RESET = 4,
    FX_CMD_FREEZE = 5,
};

// Lighting options of the classes that darken their particles.
enum eFxLighting
{
    FX_LIGHTING_NONE = 0,
    FX_LIGHTING_AMBIENT = 1,
    FX_LIGHTING_LIGHTMAP = 2,
};

class cFXBase
{
public:
    static constexpr int MAX_MODS = 8;
    static constexpr int NAME_SIZE = 32;

    cFXBase() = default;
    virtual ~cFXBase();
    cFXBase(const cFXBase&) = delete;
    cFXBase& operator=(const cFXBase&) = delete;

    // Draws the life from the life range; 0.
    virtual int Init();
    // Deletes the modifiers.
    virtual void Destroy();
    // 1 once the effect has finished.
    virtual int Update(float) { return 0; }
    virtual int Draw() { return 0; }
    virtual void SendCmd(int) {}
    // Name, status and life at (x, y); nothing without a font.
    virtual void DrawDebugInfo(float x, float y, cFont* font);
    // Writable particle fields; an effect without particles answers the shared statics.
    virtual tVect3* GetPPos(int) { return &t_vect3; }
    virtual tVect3* GetPOldPos(int) { return &t_vect3; }
    virtual tVect3* GetPVel(int) { return &t_vect3; }
    virtual float* GetPSize(int) { return &t_float; }
    virtual float* GetPTime(int) { return &t_float; }
    virtual float* GetPLife(int) { return &t_float; }
    virtual float* GetPScale(int) { return &t_float; }
    virtual float* GetPRot(int) { return &t_float; }
    virtual uint32_t* GetPColor(int) { return &t_dword; }
    virtual uint8_t* GetPFlip(int) { return &t_byte; }
    virtual int* GetNParticles() { return &t_int; }
    virtual int* GetMaxParticles() { return &t_int; }
    virtual float* GetColisionK() { return &t_float; }
    virtual float* GetColisionJitter() { return &t_float; }

    void SetStatus(int status) { m_nPlayState = status; }
    // The name, cut to 31 characters.
    void SetName(const char* name);
    // Appends a modifier the effect then owns; 0 (the modifier not taken) when eight are attached.
    int AttachMod(cModBase* mod);
    cModBase* GetMod(int index) const { return index >= 0 && index < m_nMods ? m_pMods[index] : nullptr; }
    int GetModCount() const { return m_nMods; }

    uint32_t m_nClassId = CLASSID_CFXBASE;
    uint32_t m_nId = 0;
    char m_szName[NAME_SIZE] = {};
    cBoneFx* m_pOwner = nullptr;
    tAABB m_bbox{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    int m_nPlayState = FX_STOPPED;
    float m_fLife = 36000.0f;
    float m_fAge = 0.0f;
    int m_bAutoPlay = 1;
    int m_bSelfRemove = 1;
    int m_bSelfFreeze = 0;
    tVect3 m_vPos{0.0f, 0.0f, 0.0f};
    tVect3 m_vRot{0.0f, 0.0f, 0.0f};
    float m_fLastStep = 0.0f;
    tVect3 m_vOldPos{0.0f, 0.0f, 0.0f};
    tVect3 m_vOldRot{0.0f, 0.0f, 0.0f};
    float m_fLifeMin = 36000.0f;
    float m_fLifeMax = 36000.0f;
    int m_nLifeCycles = 1;

    // 0 stops every effect's updating or drawing; the counters count the calls.
    static int m_bUpdate;
    static int m_bDraw;
    static int m_nUpdate;
    static int m_nDraw;
    static tVect3 t_vect3;
    static float t_float;
    static int t_int;
    static uint32_t t_dword;
    static uint8_t t_byte;

protected:
    // The base part of every command: play (a new life when stopped or finished), stop, pause,
    // reset (stop, clear bounds and the last step, previous place and angles follow the
    // current), freeze. The class adds its own part.
    void BaseCommand(int command);
    // Steps 2 to 5 of every update: auto play, frozen and finished states, age, the end of a
    // cycle. False when the update ends here (frozen or finished).
    bool AdvanceLife(float dt);
    // With auto play set: reset and play, once.
    void AutoPlayOnce();
    // The start of an update: counts the call; auto play (reset and play); while not playing the
    // previous place and angles follow the current ones. What Update returns at once (0 with
    // updating off or frozen, 1 finished), or -1 to go on.
    int StartUpdate();
    // A stopped effect finishes: true (the status now finished) when it was stopped.
    bool FinishWhenStopped();
    // When a playing effect's age has reached its life: stop, and play again while cycles remain.
    void EndLifeWhenDue();
    // Calls the hook of every modifier whose mask has the bit (eFxModHook): Init, Update or Draw.
    void CallModHooks(int hook, float dt = 0.0f);
    // The light factor in [0.2, 1] for a lighting option, sampled at the effect's position.
    float ComputeLightFactor(int lighting) const;

    int m_nMods = 0;
    cModBase* m_pMods[MAX_MODS] = {};
};

// minimum + Rand() / 32767 * (maximum - minimum).
float RandInRange(float minimum, float maximum);
// Grows b to contain a.
void GrowBoxByBox(const tAABB& a, tAABB& b);
// Scales the x, y and z columns of the matrix's rotation part by the scale's components.
void ScaleMatrixAxes(const tVect3& scale, m4x4& matrix);
