// The world stream: a 44-byte header, then a typed record per body and per joint in list order.
// Loading builds every element aside first and links them only when the whole stream was sound.
#include "quorblet/phys_world.h"

#include "physics/rigid/phys_record.h"

#include <memory>
#include <vector>

namespace PHYSICS
{
namespace
{
// The header of the world stream, in stream order.
struct tWorldHeader
{
    int32_t bodies = 0;
    int32_t joints = 0;
    int32_t contacts = 0;
    int32_t cacheSize = 0;
    int32_t reserved = 0;
    int32_t method = 0;
    float cfm = 0.0f;
    float erp = 0.0f;
    float gravity[3] = {};

    void Fields(cPhysRecordVisitor& record)
    {
        record.Int(bodies);
        record.Int(joints);
        record.Int(contacts);
        record.Int(cacheSize);
        record.Int(reserved);
        record.Int(method);
        record.Float(cfm, eValueRule::Finite);
        record.Float(erp, eValueRule::Finite);
        record.Floats(gravity, 3, eValueRule::Finite);
    }
};

// Smallest records, to bound the counts a stream claims by the bytes it holds.
constexpr int kMinBodyEntry = 4 + 308;
constexpr int kMinJointEntry = 12 + 56;

// The elements read so far; whatever is still here when it goes away is deleted.
struct tStagedContent
{
    std::vector<std::unique_ptr<cPhysObject>> bodies;
    std::vector<std::unique_ptr<cPhysJoint>> joints;

    ~tStagedContent()
    {
        joints.clear(); // detach from the bodies first
        bodies.clear();
    }
};

// A staged body (the newest first, as the list will hold them) or one of the world's.
cPhysObject* FindBody(const tStagedContent& staged, const cPhysWorld& world, int id)
{
    if (id == -1) return nullptr;
    for (auto it = staged.bodies.rbegin(); it != staged.bodies.rend(); ++it)
        if ((*it)->GetId() == id) return it->get();
    return world.FindBodyId(id);
}

bool ReadInt(cByteStream& stream, int32_t& value)
{
    return stream.GetReadByteSize() >= 4 && stream.InternalRead(4, &value);
}

int BodyId(const cPhysObject* body)
{
    return body ? body->GetId() : -1;
}

// The class a body type makes (CreatePhysBody), 0 for none.
int WorldStreamBodyClass(int type)
{
    if (type & PHYS_BODY_BONE) return PHYS_BODY_BONE;
    return type & PHYS_BODY_RIGID;
}

// One body entry: its type, then the body's record. Returns the bytes read, 0 for a damaged entry.
int ReadBodyEntry(cPhysWorld& world, cByteStream& stream, std::unique_ptr<cPhysObject>& body)
{
    int32_t type;
    if (!ReadInt(stream, type)) return 0;
    body.reset(world.CreatePhysBody(type, 0));
    if (!body) return 0;
    const int read = body->Load(stream);
    if (!read) return 0;
    // The entry is written with the record's own type: it must make the same class again.
    if (WorldStreamBodyClass(body->GetType()) != WorldStreamBodyClass(type))
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Body record of type %d in an entry of type %d\n",
                                body->GetType(), type);
        return 0;
    }
    return 4 + read;
}

// One joint entry: its type and its bodies' identifiers, then the joint's record. Returns the bytes
// read, 0 for a damaged entry.
int ReadJointEntry(cPhysWorld& world, const tStagedContent& staged, cByteStream& stream,
                   std::unique_ptr<cPhysJoint>& joint)
{
    int32_t type, id1, id2;
    if (!ReadInt(stream, type) || !ReadInt(stream, id1) || !ReadInt(stream, id2)) return 0;
    joint.reset(world.CreatePhysJoint(type, 0));
    if (!joint) return 0;
    joint->SetBodies(FindBody(staged, world, id1), FindBody(staged, world, id2));
    const int read = joint->Load(stream);
    return read ? 12 + read : 0;
}
} // namespace

int cPhysWorld::Save(cByteStream& stream)
{
    // Only a stream that loads back is written: a world gone non-finite is reported, not saved.
    cByteStream staged;
    const int bytes = WriteContent(staged);
    staged.Rewind();
    cPhysWorld probe;
    const bool loads = probe.LoadContent(staged) == bytes;
    probe.Clear();
    if (!loads)
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL,
                                "Rigid world holds values a load would refuse; not saved\n");
        return 0;
    }
    stream.InternalWrite(bytes, staged.GetBuf());
    return bytes;
}

int cPhysWorld::WriteContent(cByteStream& stream)
{
    tWorldHeader header{m_nBodies,    m_nJoints,   m_nContacts,
                        m_nCacheSize, m_nReserved, m_nMethod,
                        m_fCFM,       m_fERP,      {m_vGravity[0], m_vGravity[1], m_vGravity[2]}};
    int bytes = SaveRecord(stream, [&header](cPhysRecordVisitor& r) { header.Fields(r); });
    for (cPhysObject* body = GetFirstBody(); body; body = body->GetNext())
    {
        stream.WriteInt(body->GetType());
        bytes += 4 + body->Save(stream);
    }
    for (cPhysJoint* joint = GetFirstJoint(); joint; joint = joint->GetNext())
    {
        stream.WriteInt(joint->GetType());
        stream.WriteInt(BodyId(joint->GetBody(0)));
        stream.WriteInt(BodyId(joint->GetBody(1)));
        bytes += 12 + joint->Save(stream);
    }
    return bytes;
}

int cPhysWorld::Load(cByteStream& stream)
{
    const uint32_t start = stream.GetCurPos();
    const int bytes = LoadContent(stream);
    if (!bytes)
    {
        stream.SetCurPos(start);
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Rigid world stream is damaged; nothing loaded\n");
    }
    return bytes;
}

int cPhysWorld::LoadContent(cByteStream& stream)
{
    tWorldHeader header;
    const int headerBytes =
        LoadRecord(stream, "rigid world", [&header](cPhysRecordVisitor& r) { header.Fields(r); });
    if (!headerBytes || header.bodies < 0 || header.joints < 0 || header.cacheSize < 0 ||
        header.cacheSize > cPhysWorld::MAX_CONTACT_CACHE || header.contacts < 0 ||
        header.contacts > header.cacheSize)
        return 0;
    if (int64_t(header.bodies) * kMinBodyEntry + int64_t(header.joints) * kMinJointEntry >
        stream.GetReadByteSize())
        return 0;

    // Every entry is read and checked, so the stream stays in step with its records; the world takes
    // the leading ones that bring it up to the stream's counts.
    const int keptBodies = header.bodies > m_nBodies ? header.bodies - m_nBodies : 0;
    const int keptJoints = header.joints > m_nJoints ? header.joints - m_nJoints : 0;
    int bytes = headerBytes;
    tStagedContent staged;
    for (int i = 0; i < header.bodies; ++i)
    {
        std::unique_ptr<cPhysObject> body;
        const int read = ReadBodyEntry(*this, stream, body);
        if (!read) return 0;
        bytes += read;
        if (i < keptBodies) staged.bodies.push_back(std::move(body));
    }
    for (int i = 0; i < header.joints; ++i)
    {
        std::unique_ptr<cPhysJoint> joint;
        const int read = ReadJointEntry(*this, staged, stream, joint);
        if (!read) return 0;
        bytes += read;
        if (i < keptJoints) staged.joints.push_back(std::move(joint));
    }

    // Sound: take the parameters and link everything. Each link hands out an identifier, as the
    // loader always did; the element keeps the one from its record.
    if (!m_pContactCache)
    {
        // A world with a cache keeps its own size and contacts; a container takes the stream's.
        m_nContacts = header.contacts;
        m_nCacheSize = header.cacheSize;
    }
    m_nReserved = header.reserved;
    m_nMethod = header.method;
    m_fCFM = header.cfm;
    m_fERP = header.erp;
    for (int i = 0; i < 3; ++i)
        m_vGravity[i] = header.gravity[i];
    for (std::unique_ptr<cPhysObject>& body : staged.bodies)
    {
        const int id = body->GetId();
        AddObject(body.get());
        body.release()->m_nId = id;
    }
    for (std::unique_ptr<cPhysJoint>& joint : staged.joints)
    {
        const int id = joint->GetId();
        AddJoint(joint.get());
        joint.release()->m_nId = id;
    }
    return bytes;
}
} // namespace PHYSICS
