// cPhysManager: the "PhysMan" save stream. Markers close each section; bodies go back to their
// saved slots and joints into the first free ones. A damaged stream is refused as a whole.
#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_hinge.h"
#include "quorblet/physics_object_joint.h"
#include "quorblet/physics_object_manager.h"

#include "phys_man_reuse.h"
#include "phys_man_vehicle_section.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Writes a manager's bodies and joints as one stream and reads it back, checking counts, types and
// joint body slots before it makes a body or joint. Save and cPhysManReader must keep the same
// order: counts, types, joint body slots, body records, joint records, with a marker after each
// section. ReadStream runs the three reader steps in turn, and the first to give a reason ends the
// load. The types read in the header drive the two later steps, which fill the manager's slots.
// The overloads at the end carry the same stream through a FILE, or a single body outside a
// manager.
constexpr int32_t kNone = 0xFFFF;
const char kEndBytes[] = "PhysMan out"; // written without its zero

// The text is what the stream holds; the message only names the section in the log when a load
// stops there.
struct tMarker
{
    const char* text;
    const char* message;
};
constexpr tMarker kStart{"PhysMan", "start loading physManager"};
constexpr tMarker kCounters{"PhysMan Counters out", "counters out"};
constexpr tMarker kTypes{"PhysMan types out", "types out"};
constexpr tMarker kJointIndices{"PhysMan jnt indices out", "jnt indices out"};
constexpr tMarker kObjects{"PhysMan objects out", "objects out"};
constexpr tMarker kJoints{"PhysMan joints out", "joints out"};

// The closing zero is read and compared too, so "PhysMan" takes 8 bytes and a longer string that
// merely begins with the text does not match.
bool ReadMarker(cByteStream& s, const char* text)
{
    const size_t size = std::strlen(text) + 1;
    std::vector<char> read(size);
    return s.InternalRead(static_cast<int>(size), read.data()) && std::memcmp(read.data(), text, size) == 0;
}

bool ReadWord(cByteStream& s, int32_t& value)
{
    return s.InternalRead(sizeof(value), &value) != 0;
}

// The slot of a joint's body in the manager, kNone for none or a body of another manager.
int32_t SlotOf(const cPhysManager& manager, const cPhysicsObject* body)
{
    // An index means something only in the body's own manager; written for a body of another one,
    // it would name an unrelated body here.
    return body && body->GetPhysManager() == &manager ? body->GetIndex() : kNone;
}

// Kinds the loader makes again from a record.
bool IsLoadableKind(int32_t type)
{
    // PHYS_OBJ_UNBUILT_8 may still stand in the type table: ReadTypes admits it separately, but no
    // record follows for it.
    return type >= PHYS_OBJ_STATIC && type <= PHYS_OBJ_VEHICLE && type != PHYS_OBJ_UNBUILT_7 &&
           type != PHYS_OBJ_UNBUILT_8;
}

std::unique_ptr<cPhysicsObject> NewBody(int32_t type, int playerFlag)
{
    if (type == PHYS_OBJ_VEHICLE) return std::unique_ptr<cPhysicsObject>(NewStreamVehicle());
    auto body = std::make_unique<cPhysicsObject>(static_cast<PhysObjType>(type), playerFlag);
    // A kind no data is built for comes back as another kind.
    if (body->GetType() != type) return nullptr;
    return body;
}

// The loader of one stream into an empty manager; each step answers the reason it refuses, or
// null.
class cPhysManReader
{
public:
    // The stream and the reuse callbacks are borrowed and must outlive the reader. The capacities
    // bound the stream's counts before those size a vector.
    cPhysManReader(cByteStream& stream, int32_t maxObjects, int32_t maxJoints, const tPhysReuse* reuseFrom)
        : s(stream), objectCapacity(maxObjects), jointCapacity(maxJoints), reuse(reuseFrom)
    {
    }

    // Moves on to the next section's message as soon as a marker has been passed, so a refusal is
    // logged under the section where reading stopped.
    const char* failedMarker = kStart.message;

    // The counts, types and joint body slots.
    const char* ReadHeader()
    {
        if (!ReadMarker(s, kStart.text)) return "no start marker";
        failedMarker = kCounters.message;
        int32_t numObjects, numJoints;
        if (!ReadWord(s, numObjects) || !ReadWord(s, objectsEnd) || !ReadWord(s, numJoints) ||
            !ReadWord(s, jointsEnd))
            return "the counts are cut short";
        // The end bounds the used slots and the count is how many below it are filled, so 0 <=
        // count <= end <= capacity must hold. Bodies in slots 0, 1 and 4 give an end of 5 and a
        // count of 3.
        if (objectsEnd < 0 || objectsEnd > objectCapacity || numObjects < 0 || numObjects > objectsEnd)
            return "body counts outside the manager's capacity";
        if (jointsEnd < 0 || jointsEnd > jointCapacity || numJoints < 0 || numJoints > jointsEnd)
            return "joint counts outside the manager's capacity";
        if (!ReadMarker(s, kCounters.text)) return "no marker after the counts";
        failedMarker = kTypes.message;
        if (const char* reason = ReadTypes(numObjects, numJoints)) return reason;
        if (!ReadMarker(s, kTypes.text)) return "no marker after the types";
        failedMarker = kJointIndices.message;
        if (const char* reason = ReadJointSlots()) return reason;
        if (!ReadMarker(s, kJointIndices.text)) return "no marker after the joint body slots";
        failedMarker = kObjects.message;
        return nullptr;
    }

    // Only bodies made here go into owned; a reused body keeps the owner it had.
    const char* ReadBodies(cPhysManager& manager, std::vector<cPhysicsObject*>& owned)
    {
        for (int32_t slot = 0; slot < objectsEnd; ++slot)
        {
            const int32_t type = bodyTypes[slot];
            // Such a body is counted in the header but Save writes no record for it, so reading
            // one here would shift the rest of the stream.
            if (type == kNone || type == PHYS_OBJ_UNBUILT_8) continue;
            cPhysicsObject* added = reuse ? reuse->body(slot, type) : nullptr;
            std::unique_ptr<cPhysicsObject> made;
            if (!added)
            {
                made = NewBody(type, 0);
                if (!made) return "a body of a kind this engine does not build";
                added = made.get();
            }
            if (!added->Load(&s)) return "a body record that does not load";
            // Load brings the saved index with it. It has to be compared now, because AddObject
            // overwrites it with the first empty slot.
            if (added->GetIndex() != slot) return "a body record for another slot";
            // AddObject sets level-test flags of its own, so the loaded ones are held here and set
            // again once the body is in its slot.
            const uint32_t colLOD = added->colLOD;
            if (!manager.AddObject(added, 1)) return "a body the manager refuses";
            // Until the manager has taken the body, made still deletes it on a refusal; from here
            // on the list answers for it.
            if (made) owned.push_back(made.release());
            // AddObject takes the first empty slot. With saved slots 0 and 2, the second body
            // lands in 1 and is moved to 2, which is free because slots are filled in rising
            // order.
            if (!manager.MoveObj(added->GetIndex(), slot)) return "a body that cannot take its slot";
            added->ModifyBBox(added->dimensions);
            added->SetColLOD(colLOD);
        }
        if (!ReadMarker(s, kObjects.text)) return "no marker after the bodies";
        failedMarker = kJoints.message;
        return nullptr;
    }

    const char* ReadJoints(cPhysManager& manager)
    {
        for (size_t i = 0; i < jointTypes.size(); ++i)
        {
            // Joints fill the emptied manager's slots in order.
            cJoint* reused = reuse ? reuse->joint(static_cast<int32_t>(i), jointTypes[i]) : nullptr;
            std::unique_ptr<cJoint> made;
            if (!reused) made = std::make_unique<cJoint>(static_cast<PhysJointType>(jointTypes[i]));
            cJoint* joint = reused ? reused : made.get();
            // The bodies must already be in their saved slots, so ReadBodies has to run first.
            // kNone lies past the table of a manager with up to 65535 slots, and GetObjectA gives
            // null for it.
            joint->SetBodies(manager.GetObjectA(jointBodies[i][0]), manager.GetObjectA(jointBodies[i][1]));
            if (!joint->Load(&s)) return "a joint record that does not load";
            if (!manager.AddJoint(joint)) return "a joint the manager refuses";
            // A new joint belongs to the manager from now on; for a reused one made is empty and
            // this does nothing.
            made.release();
        }
        if (!ReadMarker(s, kJoints.text)) return "no marker after the joints";
        failedMarker = "End loading PhysManager";
        // The end text is 11 bytes without a zero, so ReadMarker, which expects the zero, cannot
        // read it.
        char end[sizeof(kEndBytes) - 1];
        if (!s.InternalRead(sizeof(end), end) || std::memcmp(end, kEndBytes, sizeof(end)) != 0)
            return "no end marker";
        return nullptr;
    }

private:
    const char* ReadTypes(int32_t numObjects, int32_t numJoints)
    {
        bodyTypes.assign(static_cast<size_t>(objectsEnd), kNone);
        int32_t bodies = 0;
        for (int32_t& type : bodyTypes)
        {
            if (!ReadWord(s, type)) return "the body types are cut short";
            if (type == kNone) continue;
            if (!IsLoadableKind(type) && type != PHYS_OBJ_UNBUILT_8) return "an unknown body type";
            ++bodies;
        }
        if (bodies != numObjects) return "the body types do not match the body count";
        for (int32_t slot = 0; slot < jointsEnd; ++slot)
        {
            int32_t type;
            if (!ReadWord(s, type)) return "the joint types are cut short";
            // Empty joint slots are dropped, so the list is dense: joints saved in slots 0 and 3
            // become entries 0 and 1 and come back in those slots.
            if (type == kNone) continue;
            if (type < 0 || type >= PHYS_JOINT_KIND_COUNT) return "an unknown joint type";
            jointTypes.push_back(type);
        }
        if (static_cast<int32_t>(jointTypes.size()) != numJoints)
            return "the joint types do not match the joint count";
        return nullptr;
    }

    // A joint's body is none, or a body the loader makes again.
    bool IsBodySlot(int32_t slot) const
    {
        if (slot == kNone) return true;
        // The range is tested before the slot indexes the types. A slot that is empty or holds
        // PHYS_OBJ_UNBUILT_8 is refused as well, since ReadBodies puts no body there.
        return slot >= 0 && slot < objectsEnd && IsLoadableKind(bodyTypes[static_cast<size_t>(slot)]);
    }

    const char* ReadJointSlots()
    {
        // One pair for each joint that exists, not for each slot, as Save skips empty joint slots
        // when it writes the pairs.
        jointBodies.resize(jointTypes.size());
        for (auto& bodies : jointBodies)
        {
            if (!ReadWord(s, bodies[0]) || !ReadWord(s, bodies[1]))
                return "the joint body slots are cut short";
            if (!IsBodySlot(bodies[0]) || !IsBodySlot(bodies[1])) return "a joint body slot out of range";
        }
        return nullptr;
    }

    cByteStream& s;
    int32_t objectCapacity;
    int32_t jointCapacity;
    const tPhysReuse* reuse;
    int32_t objectsEnd = 0;
    int32_t jointsEnd = 0;
    std::vector<int32_t> bodyTypes;
    std::vector<int32_t> jointTypes;
    std::vector<std::array<int32_t, 2>> jointBodies;
};
} // namespace

// Single writes are not checked; the stream's validity at the end is the result for all of them.
int cPhysManager::Save(cByteStream* s)
{
    s->WriteString(kStart.text, 0);
    for (int32_t count : {numObjects, objectsEnd, numJoints, jointsEnd})
        s->WriteInt32(count);
    s->WriteString(kCounters.text, 0);
    for (int32_t slot = 0; slot < objectsEnd; ++slot)
        s->WriteInt32(objects[slot] ? objects[slot]->GetType() : kNone);
    for (int32_t slot = 0; slot < jointsEnd; ++slot)
        s->WriteInt32(joints[slot] ? joints[slot]->GetType() : kNone);
    s->WriteString(kTypes.text, 0);
    for (int32_t slot = 0; slot < jointsEnd; ++slot)
    {
        const cJoint* joint = joints[slot];
        if (!joint) continue;
        const cConstraint* c = joint->GetConstraint();
        // A hinge's own anchor body lives in no manager.
        const bool ownAnchor =
            c && joint->GetType() == PHYS_JOINT_HINGE && static_cast<const cHinge*>(c)->ownsAnchor;
        // A joint without a constraint writes kNone twice, so the pair is always there for the
        // reader.
        s->WriteInt32(c && !ownAnchor ? SlotOf(*this, c->bodyA) : kNone);
        s->WriteInt32(c ? SlotOf(*this, c->bodyB) : kNone);
    }
    s->WriteString(kJointIndices.text, 0);
    for (int32_t slot = 0; slot < objectsEnd; ++slot)
        if (objects[slot] && objects[slot]->GetType() != PHYS_OBJ_UNBUILT_8) objects[slot]->Save(s);
    s->WriteString(kObjects.text, 0);
    for (int32_t slot = 0; slot < jointsEnd; ++slot)
        if (joints[slot]) joints[slot]->Save(s);
    s->WriteString(kJoints.text, 0);
    s->InternalWrite(sizeof(kEndBytes) - 1, kEndBytes);
    return s->IsValid();
}

int cPhysManager::Load(cByteStream* s)
{
    // The reader needs free slots: a body reaches its saved slot only while nothing else stands in
    // it, and joints are expected to fill from the first slot on.
    if (numObjects > 0 || numJoints > 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_LOADSAVE,
                                "[PHYS] ERROR: a stream loads only into an empty manager\n");
        return 0;
    }
    if (ReadStream(s, nullptr) == nullptr) return 1;
    // A refusal can come halfway, when some bodies and joints have already been added, and
    // ReadStream leaves those in place for its caller.
    ReleaseJointsAndLoadedBodies();
    return 0;
}

const char* cPhysManager::ReadStream(cByteStream* s, const tPhysReuse* reuse)
{
    cPhysManReader reader(*s, maxObjects, maxJoints, reuse);
    const char* reason = reader.ReadHeader();
    // The manager's own loadedBodies is the list that takes over the new bodies.
    if (!reason) reason = reader.ReadBodies(*this, loadedBodies);
    if (!reason) reason = reader.ReadJoints(*this);
    if (reason)
        cDebugSystem::SendToLog(LOG_CHANNEL_LOADSAVE, "[PHYS] ERROR: %s: %s\n", reader.failedMarker, reason);
    // Reasons are string literals, so the pointer stays good after the reader is gone; null means
    // the whole stream was read.
    return reason;
}

int cPhysManager::Save(FILE* f)
{
    cByteStream s(8192, 0);
    if (!f || !Save(&s)) return 0;
    // The buffer is written as one item, so the result is 1 when all of it went out and 0
    // otherwise.
    return static_cast<int>(std::fwrite(s.GetBuf(), s.GetSize(), 1, f));
}

int cPhysManager::Load(FILE* f)
{
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t read = 0;
    // Reads up to 4096 bytes at a time until fread gives 0, from the file's current position to
    // its end. A null file skips the loop.
    while (f && (read = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    cByteStream s;
    s.SetBuf(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
    return Load(&s);
}

int cPhysManager::Save(cByteStream& s, cPhysicsObject* body)
{
    if (!body) return 0;
    // Kind and player flag go ahead of the record because the loader needs both to construct the
    // body before it can call Load on it.
    s.WriteInt32(body->GetType());
    s.WriteInt32(body->IsPlayer() ? 1 : 0);
    return body->Save(&s);
}

int cPhysManager::Load(cByteStream& s, cPhysicsObject*& body)
{
    // Cleared first, so the caller gets null on every refusal and a body to own only on success.
    body = nullptr;
    int32_t type, player;
    // The chain stops at the first failed read, so neither word is looked at before it has been
    // filled.
    if (!ReadWord(s, type) || !ReadWord(s, player) || !IsLoadableKind(type) || (player != 0 && player != 1))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_LOADSAVE,
                                "[PHYS] ERROR reading object: a bad kind or player word\n");
        return 0;
    }
    std::unique_ptr<cPhysicsObject> loaded = NewBody(type, player);
    if (!loaded || !loaded->Load(&s)) return 0;
    loaded->GetPhysData()->index = -1; // the slot it had in a manager is no slot of its own
    body = loaded.release();
    return 1;
}
