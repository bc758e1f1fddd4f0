// cPhysObj: the permanent, instant and user force lists.
#include "quorblet/physics_object_data.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

namespace
{
// Instant forces this short are dropped.
constexpr float kMinInstForce = 0.001f;

void WarnWithIndex(const char* what, int value, int index)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] %s = %d\n", what, value);
    cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] objIndex = %d\n", index);
}
} // namespace

void cPhysObj::AddInstForce(const tVect3& f, int wake)
{
    if (instForceCount >= PHYS_MAX_INST_FORCES) return;
    // A force this small is dropped before the wake, so it can't rouse a resting body.
    if (VectLen(f) <= kMinInstForce) return;
    // The zero point gives the force no lever arm, so it adds no torque.
    instForces[instForceCount] = {instForceCount, f, nullVect};
    ++instForceCount;
    if (wake) Wake();
}

// ComputeTorques measures points from the zero vector, so p acts as an offset from the body's
// centre, not as a world position.
void cPhysObj::AddInstForce(const tVect3& f, const tVect3& p, int wake)
{
    if (instForceCount >= PHYS_MAX_INST_FORCES)
    {
        WarnWithIndex("countIforce", instForceCount, index);
        return;
    }
    if (VectLen(f) <= kMinInstForce) return;
    instForces[instForceCount] = {instForceCount, f, p};
    ++instForceCount;
    if (wake) Wake();
}

// The id is the slot number and stays valid, as later calls only append. A full list gives -1.
int cPhysObj::AddPermForce(const tVect3& f, const tVect3& p)
{
    if (permForceCount >= PHYS_MAX_PERM_FORCES)
    {
        WarnWithIndex("countPforce", permForceCount, index);
        return -1;
    }
    const int id = permForceCount;
    permForces[id] = {id, f, p};
    ++permForceCount;
    Wake();
    return id;
}

// The id -1 stands for a force not installed and is refused silently; other bad ids are logged.
int cPhysObj::IsPermForceId(int id) const
{
    if (id == -1) return 0;
    if (id >= 0 && id < PHYS_MAX_PERM_FORCES) return 1;
    WarnWithIndex("forceID", id, index);
    return 0;
}

void cPhysObj::ModifyPermForce(int id, const tVect3& f, const tVect3& p)
{
    if (!IsPermForceId(id)) return;
    permForces[id].force = f;
    permForces[id].point = p;
    Wake();
}

// Keeps the point of application, unlike the form that takes one.
void cPhysObj::ModifyPermForce(int id, const tVect3& f)
{
    if (!IsPermForceId(id)) return;
    permForces[id].force = f;
    Wake();
}

// A bad id reads as a zero force, so callers may pass an id that was not installed.
tVect3 cPhysObj::GetPermForce(int id) const
{
    return id >= 0 && id < PHYS_MAX_PERM_FORCES ? permForces[id].force : nullVect;
}

void cPhysObj::AddUserForce(tPhysUserForceFn callback, void* data)
{
    if (!callback || userForceCount >= PHYS_MAX_USER_FORCES) return;
    // The data pointer is handed back on every force sum and is not owned here, so it must stay
    // valid as long as the body is stepped.
    userForces[userForceCount++] = {callback, data};
}
