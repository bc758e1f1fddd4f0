// The level's two crates (the entities with the brush models "~1" and "~2") in the LAN game. The
// host reads them every frame and sends, reliably, the state of each one that changed: where it
// stands, and whether it broke (the breaking puts a broken crate far below the level). A guest
// puts its crates where the host's are and breaks, with the console's "smash", the ones that
// broke there.
#pragma once

#include "quorblet/vector.h"

#include <array>
#include <string>
#include <vector>

class cSampleEntities;

class cSampleNetCrates
{
public:
    static constexpr int kCount = 2;
    static constexpr char kMessage = 'C';

    // The host: the messages of the crates whose state changed since the last call.
    std::vector<std::string> ReadChanges(const cSampleEntities& entities);
    // The host: every crate's last state, for a guest that joins.
    std::vector<std::string> AllMessages() const;
    // The guest: takes a crate message; false when it is malformed.
    bool Take(const unsigned char* message, int length);
    // The guest: the crates taken are put in their state; each change is said on the line given.
    void Apply(cSampleEntities& entities, std::vector<std::string>& said);

private:
    struct tCrate
    {
        tVect3 position{};
        bool broken = false;
        bool known = false;
        bool pending = false; // taken by a guest, not yet applied
    };
    static std::string Message(int index, const tCrate& crate);

    std::array<tCrate, kCount> m_crates;
};
