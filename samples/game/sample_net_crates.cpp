/*
 * Carries the state of the level's crates from host to guest as short binary messages. On the
 * host, ReadChanges encodes the crates that differ from the states kept in m_crates, and
 * AllMessages encodes those kept states again for a newcomer. On the guest, Take checks and stores
 * a message, and Apply later moves the entity to match, because a message can arrive before the
 * level has its crates.
 */
#include "sample_net_crates.h"

#include "sample_breaking.h"
#include "sample_entities.h"

#include "quorblet/console.h"
#include "quorblet/obj_entity.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kModels[cSampleNetCrates::kCount] = {"~1", "~2"};
// The level's floors are above this; a broken crate is put far below them.
constexpr float kBrokenBelow = -kBrokenCrateDrop / 2;
// Smaller moves are not worth a reliable message.
constexpr float kMoved = 0.001f;
// index, x y z, broken
constexpr int kMessageSize = 1 + 1 + 3 * int(sizeof(float)) + 1;

bool Near(const tVect3& a, const tVect3& b)
{
    return std::fabs(a.x - b.x) < kMoved && std::fabs(a.y - b.y) < kMoved && std::fabs(a.z - b.z) < kMoved;
}
} // namespace

std::string cSampleNetCrates::Message(int index, const tCrate& crate)
{
    // With 4-byte floats this is 15 bytes: type at 0, index at 1, position at 2 to 13, broken flag
    // at 14. Take reads the same layout, so change both together.
    std::string m(kMessageSize, '\0');
    m[0] = kMessage;
    m[1] = static_cast<char>(index);
    const float xyz[3] = {crate.position.x, crate.position.y, crate.position.z};
    std::memcpy(m.data() + 2, xyz, sizeof xyz);
    m[kMessageSize - 1] = crate.broken ? 1 : 0;
    return m;
}

std::vector<std::string> cSampleNetCrates::ReadChanges(const cSampleEntities& entities)
{
    std::vector<std::string> changes;
    for (int i = 0; i < kCount; ++i)
    {
        const cObjEntity* entity = entities.FindByModel(kModels[i]);
        tCrate& crate = m_crates[static_cast<size_t>(i)];
        // The comparison is with the last position sent, not the last frame's, so slow drift adds
        // up: at 0.0004 a frame, the third frame reaches 0.0012 and is sent.
        if (!entity || (crate.known && Near(crate.position, entity->GetPos()))) continue;
        crate.position = entity->GetPos();
        crate.broken = crate.position.y < kBrokenBelow;
        crate.known = true;
        changes.push_back(Message(i, crate));
    }
    return changes;
}

std::vector<std::string> cSampleNetCrates::AllMessages() const
{
    std::vector<std::string> all;
    // A crate that ReadChanges has not found yet is left out; its first sighting there sends it.
    for (int i = 0; i < kCount; ++i)
        if (m_crates[static_cast<size_t>(i)].known)
            all.push_back(Message(i, m_crates[static_cast<size_t>(i)]));
    return all;
}

bool cSampleNetCrates::Take(const unsigned char* message, int length)
{
    // The length is tested first so that the reads stay inside the message; the index picks the
    // array slot, so it must be 0 or 1.
    if (length != kMessageSize || message[0] != kMessage || message[1] >= kCount) return false;
    float xyz[3];
    std::memcpy(xyz, message + 2, sizeof xyz);
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return false;
    tCrate& crate = m_crates[message[1]];
    crate.position = {xyz[0], xyz[1], xyz[2]};
    crate.broken = message[kMessageSize - 1] != 0;
    // A newer message before Apply overwrites this one, so just the latest state is applied.
    crate.known = crate.pending = true;
    return true;
}

void cSampleNetCrates::Apply(cSampleEntities& entities, std::vector<std::string>& said)
{
    for (int i = 0; i < kCount; ++i)
    {
        tCrate& crate = m_crates[static_cast<size_t>(i)];
        cObjEntity* entity = crate.pending ? entities.FindByModel(kModels[i]) : nullptr;
        if (!entity) continue; // no level yet: applied once there is one
        crate.pending = false;
        const tVect3 here = entity->GetPos();
        char line[128];
        // Smash must run before the Move below, while the crate still stands in place. A crate
        // already under the limit is not smashed again, and without the command the Move alone
        // takes it down.
        if (crate.broken && here.y >= kBrokenBelow && console && console->FindSlot("smash"))
        {
            // It breaks where this side sees it, shot from just above.
            std::snprintf(line, sizeof line, "smash %.4f %.4f %.4f 0 -1 0", double(here.x),
                          double(here.y + 1.0f), double(here.z));
            console->RealExec(line);
            if (entity->GetPos().y < kBrokenBelow) said.push_back("crate " + std::to_string(i) + " broke");
        }
        entity->Move(crate.position);
        if (!crate.broken)
        {
            std::snprintf(line, sizeof line, "crate %d at %.2f %.2f %.2f", i, double(entity->GetPos().x),
                          double(entity->GetPos().y), double(entity->GetPos().z));
            said.push_back(line);
        }
    }
}
