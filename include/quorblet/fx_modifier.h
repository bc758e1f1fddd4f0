// cModBase: a small object attached to one effect that changes what the effect does to its
// particles: forces, collision, spawning, per-frame rewrites, extra drawing. The effect calls the
// hooks its mask names (eFxModHook) and owns the modifier. An Apply result of -1 means the hook
// did nothing; for a spawn hook, that the particle was refused.
#pragma once

#include "quorblet/fx_class_ids.h"
#include "quorblet/vector.h"

#include <cstdint>

// Hook bits of a modifier: where the effect calls it.
enum eFxModHook
{
    FX_HOOK_INIT = 1,
    FX_HOOK_UPDATE_BEFORE = 2,
    FX_HOOK_UPDATE_AFTER = 4,
    FX_HOOK_FORCE = 8,
    FX_HOOK_COLLIDE = 16,
    FX_HOOK_SPAWN = 32,
    FX_HOOK_DRAW = 64,
};

class cFXBase;
struct _tBox;
struct _tRay;

class cModBase
{
public:
    cModBase() = default;
    cModBase(uint32_t classId, int hookMask) : m_nClassId(classId), m_nHookMask(hookMask) {}
    virtual ~cModBase() = default;
    cModBase(const cModBase&) = delete;
    cModBase& operator=(const cModBase&) = delete;

    virtual int Init() { return 0; }
    // Frees the modifier's own storage.
    virtual void Release() {}
    virtual int Update(float) { return 0; }
    virtual int Draw() { return 0; }
    virtual int Apply() { return 0; }

    uint32_t m_nClassId = CLASSID_CMODBASE;
    int m_nHookMask = 0;
    cFXBase* m_pOwner = nullptr;
    // The particle the effect asks about; for a spawn hook the one to spawn.
    int m_nParticle = 0;
    // Force out of a force hook; the previous position into a collision hook; the spawn fraction
    // (x) into a spawn hook.
    tVect3 m_vOut{0.0f, 0.0f, 0.0f};
    // The geometric particle system's force sum, for its force hooks.
    void* m_pAux = nullptr;
    uint32_t m_nAux[3] = {};
};

// The nearest face of the box crossed by the ray's line (a face behind the origin counts): 1 with
// the point on it and its outward normal, else 0.
int RayInBoxEx(const _tRay& ray, const _tBox& box, tVect3& point, tVect3& normal);
