// cPhysManager: the manager that holds physics bodies in numbered slots and steps them. A body
// added to a manager records its slot and the manager's tag; sets of bodies refer to bodies by
// both. A body without a manager is not simulated by one.
#pragma once

#include <cstdint>

class cPhysManager
{
public:
    // Takes the next tag.
    cPhysManager();
    virtual ~cPhysManager() = default;
    cPhysManager(const cPhysManager&) = delete;
    cPhysManager& operator=(const cPhysManager&) = delete;

    int32_t GetTag() const { return tag; }

    // The last tag handed out; -1 before the first manager.
    static int32_t countManIndex;

protected:
    int32_t tag;
};
