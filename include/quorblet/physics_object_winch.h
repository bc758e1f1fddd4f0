// cPhysWhinch: the winch of a vehicle. A cable from a point on its parent body either to a fixed
// world point, which pulls the parent toward it in proportion to the distance, or to a point on
// another body, which is pulled or pushed so that the cable tends to its working length. A hooked
// body is held by its slot in the parent's manager and checked there every step, so a body that
// leaves the manager (or is deleted) unhooks the winch instead of being reached after it is gone.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

class cByteStream;
class cPhysicsObject;

class cPhysWhinch
{
public:
    // Cable length the winch keeps a hooked body at.
    static constexpr float kCableLength = 6.0f;

    cPhysWhinch() = default;
    virtual ~cPhysWhinch() = default;
    cPhysWhinch(const cPhysWhinch&) = default;
    cPhysWhinch& operator=(const cPhysWhinch&) = default;

    // The winch keeps no state in a save.
    virtual int Load(cByteStream*) { return 1; }
    virtual int Save(cByteStream*) { return 1; }

    void SetWhinchPosition(const tVect3& p) { winchPoint = p; }
    void SetParent(cPhysicsObject* o) { parent = o; }
    // p is in o's axes, or a world point for a null o. A body outside the parent's manager is
    // refused with a log line: the winch stays as it was and the answer is 0.
    int Tie(const tVect3& p, cPhysicsObject* o);
    // A loaded record names the hooked body by its slot: it is looked up at the first use, when
    // the manager's bodies are all in place (-1: the world point p).
    void RelinkLater(const tVect3& p, int32_t slot)
    {
        tiePoint = p;
        hooked = nullptr;
        hookedSlot = slot;
        relinkPending = slot >= 0;
    }
    // The manager slot of the hooked body, -1 for a world point.
    int32_t GetHookedSlot() const { return hooked || relinkPending ? hookedSlot : -1; }
    void SetPower(float p) { power = p; }
    float GetPower() const { return power; }
    const tVect3& GetHookedPos() const { return hookedPoint; }
    // The hooked body while it is still the body in its slot, else null (and the winch unhooks).
    cPhysicsObject* GetHooked();
    const tVect3& GetTiePoint() const { return tiePoint; }
    const tVect3& GetCableDir() const { return cableDir; }
    // One step's pull; nothing without a parent. 0 when the hooked body has gone (the winch is then
    // unhooked and pulls nothing), else 1.
    int Update();

    tVect3 tiePoint = nullVect;
    tVect3 winchPoint = nullVect;
    tVect3 hookedPoint = nullVect;
    tVect3 winchWorld = nullVect;
    tVect3 cableDir = nullVect;
    float power = 5.0f;
    cPhysicsObject* parent = nullptr;
    cPhysicsObject* hooked = nullptr;
    int32_t hookedSlot = -1;
    bool relinkPending = false;
};
