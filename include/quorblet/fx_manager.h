// What bones that carry effects ask of the effect manager: loading and unloading effect
// definitions by name, making and destroying effects, and the effects' debug-drawing switch. The
// effects subsystem implements the manager and installs it in fxManager; while fxManager is null
// effect bones do their bone work and nothing else.
#pragma once

#include "quorblet/box.h"
#include "quorblet/vector.h"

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

// One live effect; its owner positions, updates and draws it.
class cFXBase
{
public:
    virtual ~cFXBase() = default;
    virtual void Init() {}
    virtual void Update(float) {}
    virtual void Draw() {}
    virtual void SendCmd(int) {}

    void* m_pOwner = nullptr;
    int m_nPlayState = FX_STOPPED;
    tVect3 m_vPos{0.0f, 0.0f, 0.0f};
    tVect3 m_vRot{0.0f, 0.0f, 0.0f};
    tAABB m_bbox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

class cFXManager
{
public:
    virtual ~cFXManager() = default;
    // Adds a reference to the definition, loading it when needed: 0 when it cannot be had.
    virtual int LoadFX(const char*) { return 0; }
    // Drops a reference, unloading the definition at the last: 0 for an unknown name.
    virtual int UnloadFX(const char*) { return 0; }
    // A new effect of the loaded definition, or null.
    virtual cFXBase* CreateFX(const char*) { return nullptr; }
    // Destroys the effect and nulls the reference.
    virtual void DestroyFX(cFXBase*& effect) { effect = nullptr; }

    // Switches the effects' debug drawing.
    static int debugdraw;
};

extern cFXManager* fxManager;
