// The rigid-body world: its lists and identifiers, factories, the contact cache and Update.
#include "quorblet/phys_world.h"

#include "physics/rigid/phys_record.h"
#include "quorblet/phys_joint_ang_mot.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_car_wheel.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_joint_linear.h"

#include <algorithm>
#include <cmath>

namespace PHYSICS
{
// Keeps bodies and joints in two linked lists, newest at the head, and advances them one step at a
// time. Update checks the bodies' state, has the collision tester fill the contact cache, links
// the contacts found as joints, runs the solver step and checks the state again. The contact
// objects belong to the cache and stay linked after the step, until the contact list is next
// cleared. Code that frees cached contacts or bodies therefore has to clear that list first.
cPhysWorld::cPhysWorld() = default;

cPhysWorld::~cPhysWorld()
{
    // The contacts must leave the joint list before their objects are deleted. Other joints and
    // the bodies are not deleted here; Clear does that.
    ClearContactList();
    DeleteContactCache();
}

void cPhysWorld::AddBase(cPhysicsBase* base, cPhysicsBase*& head)
{
    base->m_pPrev = nullptr;
    base->m_pNext = head;
    if (head) head->m_pPrev = base;
    head = base;
    base->m_pWorld = this;
    // Bodies, joints and contacts draw on one counter, so contacts linked in a step use up
    // identifiers too.
    base->m_nId = m_nNextId++;
}

void cPhysWorld::RemoveBase(cPhysicsBase* base, cPhysicsBase*& head)
{
    // m_pWorld doubles as the mark of being linked, so removing an element twice, or one of
    // another world, does nothing.
    if (!base || base->m_pWorld != this) return;
    if (base->m_pPrev)
        base->m_pPrev->m_pNext = base->m_pNext;
    else
        head = base->m_pNext;
    if (base->m_pNext) base->m_pNext->m_pPrev = base->m_pPrev;
    base->m_pNext = base->m_pPrev = nullptr;
    base->m_pWorld = nullptr;
}

int cPhysWorld::AddObject(cPhysObject* body)
{
    AddBase(body, m_pFirstBody);
    return ++m_nBodies;
}

int cPhysWorld::AddJoint(cPhysJoint* joint)
{
    AddBase(joint, m_pFirstJoint);
    return ++m_nJoints;
}

int cPhysWorld::RemoveObject(cPhysObject* body)
{
    // Tested here as well because RemoveBase reports nothing, and the count may only drop for a
    // body that was really linked.
    if (!body || body->m_pWorld != this) return 0;
    RemoveBase(body, m_pFirstBody);
    --m_nBodies;
    return 1;
}

int cPhysWorld::RemoveJoint(cPhysJoint* joint)
{
    if (!joint || joint->m_pWorld != this) return 0;
    joint->RemoveReferences();
    RemoveBase(joint, m_pFirstJoint);
    --m_nJoints;
    return 1;
}

// A loaded body keeps the identifier of its record, so two bodies may share one; the search starts
// at the head and returns the one linked last.
cPhysObject* cPhysWorld::FindBodyId(int id) const
{
    for (cPhysObject* body = GetFirstBody(); body; body = body->GetNext())
        if (body->m_nId == id) return body;
    return nullptr;
}

int cPhysWorld::AreConnected(const cPhysObject* a, const cPhysObject* b) const
{
    if (!a || !b) return 0;
    if (a == b) return 1;
    for (const cPhysJointNode* node = a->GetFirstJoint(); node; node = node->next)
        if (node->body == b) return 1;
    return 0;
}

cPhysObject* cPhysWorld::CreatePhysBody(int type, int link)
{
    cPhysObject* body;
    // The type is tested as bits, and a type with both bits set makes a bone. With link 0 the body
    // stays out of the list and belongs to the caller.
    if (type & PHYS_BODY_BONE)
        body = new cPhysObjectBone;
    else if (type & PHYS_BODY_RIGID)
        body = new cPhysObject;
    else
    {
        cDebugSystem::SendToLog(0, "Unknown object type: \"%d\"\n", type);
        return nullptr;
    }
    if (link) AddObject(body);
    return body;
}

cPhysJoint* cPhysWorld::CreatePhysJoint(int type, int link)
{
    cPhysJoint* joint;
    switch (type)
    {
    case PHYS_JOINT_CONTACT:
        joint = new cPhysJointContact;
        break;
    case PHYS_JOINT_LINEAR:
        joint = new cPhysJointLinear;
        break;
    case PHYS_JOINT_BS:
        joint = new cPhysJointBS;
        break;
    case PHYS_JOINT_HINGE:
        joint = new cPhysJointHinge;
        break;
    case PHYS_JOINT_UNIVERSAL:
        joint = new cPhysJointUniversal;
        break;
    case PHYS_JOINT_ANGMOT:
        joint = new cPhysJointAngMot;
        break;
    case PHYS_JOINT_CARWHEEL:
        joint = new cPhysJointCarWheel;
        break;
    default:
        return nullptr;
    }
    if (link) AddJoint(joint);
    return joint;
}

void cPhysWorld::DestroyPhysBody(cPhysObject* body)
{
    if (!body) return;
    // No contact of the current step may keep pointing at the body.
    ClearContactList();
    RemoveObject(body);
    delete body;
}

void cPhysWorld::DestroyPhysJoint(cPhysJoint* joint)
{
    if (!joint) return;
    RemoveJoint(joint);
    // Must come before the delete: a contact from the cache would otherwise leave its slot
    // pointing at freed memory, to be deleted again with the cache.
    ForgetCachedContact(joint);
    delete joint;
}

void cPhysWorld::Clear()
{
    ClearContactList();
    while (cPhysJoint* joint = GetFirstJoint())
    {
        RemoveJoint(joint);
        ForgetCachedContact(joint);
        delete joint;
    }
    while (cPhysObject* body = GetFirstBody())
    {
        RemoveObject(body);
        delete body;
    }
}

// m_nCacheSize has to be the length of the array still held, so a new size may be stored only
// after this call. The size is kept, which lets InitContactList build the cache again.
void cPhysWorld::DeleteContactCache()
{
    if (!m_pContactCache) return;
    for (int i = 0; i < m_nCacheSize; ++i)
        delete m_pContactCache[i];
    delete[] m_pContactCache;
    m_pContactCache = nullptr;
}

void cPhysWorld::InitContactList()
{
    ClearContactList();
    DeleteContactCache();
    m_pContactCache = new cPhysJointContact*[m_nCacheSize];
    for (int i = 0; i < m_nCacheSize; ++i)
        m_pContactCache[i] = new cPhysJointContact;
    m_nContacts = 0;
}

void cPhysWorld::SetContactCacheSize(int size)
{
    // Without a cache only the size is stored, for a later InitContactList; an existing one is
    // rebuilt with fresh contacts.
    const bool made = m_pContactCache != nullptr;
    ClearContactList();
    DeleteContactCache();
    m_nCacheSize = std::clamp(size, 1, MAX_CONTACT_CACHE);
    if (made) InitContactList();
}

// Doubles the cache up to the limit, so 64 slots become 128. Only the pointer array is replaced:
// existing contacts keep their addresses and slots. Returns 0, with nothing changed, at the limit.
int cPhysWorld::GrowContactCache()
{
    if (m_nCacheSize >= MAX_CONTACT_CACHE) return 0;
    const int size = std::clamp(2 * m_nCacheSize, 1, MAX_CONTACT_CACHE);
    auto** cache = new cPhysJointContact*[size];
    std::copy(m_pContactCache, m_pContactCache + m_nCacheSize, cache);
    for (int i = m_nCacheSize; i < size; ++i)
        cache[i] = new cPhysJointContact;
    delete[] m_pContactCache;
    m_pContactCache = cache;
    m_nCacheSize = size;
    return 1;
}

void cPhysWorld::ClearContactList()
{
    if (!m_pContactCache) return;
    // Newest first: each contact then sits at the head of its bodies' joint lists.
    for (int i = m_nContacts - 1; i >= 0; --i)
    {
        cPhysJointContact* contact = m_pContactCache[i];
        // Contacts without any body were never linked, and a slot may have been refilled since;
        // RemoveJoint applies only to those in this world's list.
        if (!contact || contact->m_pWorld != this) continue;
        RemoveJoint(contact);
    }
    m_nContacts = 0;
}

void cPhysWorld::RemoveContactFromCache(cPhysJointContact* contact)
{
    ForgetCachedContact(contact);
}

// The old contact is neither unlinked nor deleted here; once out of its slot it is the caller's to
// dispose of.
void cPhysWorld::ForgetCachedContact(const cPhysJoint* joint)
{
    if (!m_pContactCache || !joint) return;
    for (int i = 0; i < m_nCacheSize; ++i)
    {
        if (m_pContactCache[i] == joint)
        {
            // The slot gets a fresh contact, so the tester always finds every slot filled.
            m_pContactCache[i] = new cPhysJointContact;
            return;
        }
    }
}

void cPhysWorld::TestCollisions()
{
    if (!m_pCollisionTester || !m_pContactCache) return;
    // Runs once, ahead of the loop, while the contacts of the previous step are still linked; the
    // first ClearContactList unlinks them.
    RememberContacts();
    // A tester that fills every slot may have had more contacts: the cache grows and the tester
    // runs again, so that no contact of the step is lost.
    for (;;)
    {
        ClearContactList();
        m_pCollisionTester(m_pContactCache, m_nContacts, m_nCacheSize);
        m_nContacts = std::clamp(m_nContacts, 0, m_nCacheSize);
        // An exactly full cache counts as overfull: with 64 slots, 63 contacts end the loop, while
        // 64 grow it to 128 and run the tester again.
        if (m_nContacts < m_nCacheSize) break;
        const int full = m_nCacheSize;
        if (!GrowContactCache())
        {
            cDebugSystem::SendToLog(PHYS_LOG_CHANNEL,
                                    "Contact cache full at %d contacts; further ones dropped\n", full);
            break;
        }
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Contact cache full at %d contacts; grown to %d\n", full,
                                m_nCacheSize);
    }
    for (int i = 0; i < m_nContacts; ++i)
    {
        cPhysJointContact* contact = m_pContactCache[i];
        const tPhysContactGeomParam& geom = *contact->GetGeomParam();
        // One body is enough for a contact; with neither it stays unlinked, though it still counts
        // in m_nContacts.
        if (!geom.body1 && !geom.body2) continue;
        AddJoint(contact);
        contact->SetBodies(geom.body1, geom.body2);
        tPhysContactSurfaceParam& surface = contact->GetSurface();
        // These values replace whatever the tester left in the same fields, so every linked
        // contact gets the same surface.
        surface.mode = PHYS_CONTACT_SOFT_ERP | PHYS_CONTACT_SOFT_CFM;
        surface.mu = PHYS_INFINITY;
        surface.mu2 = 0.1f;
        surface.bounce = 0.8f;
        surface.bounceVel = 0.7f;
        surface.softErp = 0.4f;
        surface.softCfm = 0.003f;
        AnchorContact(*contact);
    }
}

namespace
{
// Whether a solver parameter or a step length may reach the step.
bool Accept(const char* what, float value)
{
    // The finite test refuses NaN and infinity, the comparison negative values. After a refusal
    // the setters keep the old parameter.
    if (std::isfinite(value) && value >= 0.0f) return true;
    cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Rigid world: %s %g refused\n", what, double(value));
    return false;
}
} // namespace

void cPhysWorld::SetCFM(float cfm)
{
    if (Accept("CFM", cfm)) m_fCFM = cfm;
}

void cPhysWorld::SetERP(float erp)
{
    if (Accept("ERP", erp)) m_fERP = erp;
}

void cPhysWorld::Update(float dt)
{
    // A zero step returns silently, while a negative or non-finite one is logged by Accept.
    if (dt == 0.0f || !Accept("step", dt)) return;
    // The step's arithmetic is single precision throughout (SSE), so there is no precision mode to
    // set around it.
    if (!m_pFirstBody) return;
    // This pass catches bad values set between steps before the tester sees them; the one after
    // the solver catches what the step itself produced.
    ContainNonFinite();
    TestCollisions();
    FormGroupsFast(dt);
    ContainNonFinite();
}

void cPhysWorld::ContainNonFinite()
{
    for (cPhysObject* body = GetFirstBody(); body; body = body->GetNext())
    {
        if (body->HasFiniteState())
        {
            // Each finite pass renews the state that RestoreFiniteState falls back on, so a body
            // that goes bad in the solver returns to where it stood before that step.
            body->KeepFiniteState();
            continue;
        }
        body->RestoreFiniteState();
        cDebugSystem::SendToLog(
            PHYS_LOG_CHANNEL, "Body %d: state not finite; put back at rest at (%g, %g, %g)\n", body->GetId(),
            double(body->m_vPos[0]), double(body->m_vPos[1]), double(body->m_vPos[2]));
    }
}

void cPhysWorld::Dump()
{
    for (cPhysObject* body = GetFirstBody(); body; body = body->GetNext())
        body->Dump();
}

// The caller owns the new object; no world keeps track of it.
cPhysSkelCtrl* CreatePhysSkelCtrl()
{
    return new cPhysSkelCtrl;
}
} // namespace PHYSICS
