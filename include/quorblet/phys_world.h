// PHYSICS::cPhysWorld: the rigid-body world. Two intrusive lists (bodies, joints; newest first) with
// identifiers from one counter that is never reset, the solver parameters, a cache of contact joints
// that the collision tester fills at the start of each step (it grows when the tester fills it), and
// one fixed step per Update (the fast iterative step). The world owns its elements only in Clear; removal
// only unlinks. It saves and loads its whole content as one stream; a damaged stream leaves the world as it
// was. PHYSICS::cPhysSkelCtrl: a ragdoll's container world, addressed as a physics model too.
#pragma once

#include "quorblet/phys_body.h"
#include "quorblet/phys_joint.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/physics_base_class.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace PHYSICS
{
class cPhysJointContact;

// Fills the contact records of cache[used], cache[used + 1] ... and counts them in `used`, never
// past `size`.
using tPhysCollisionTester = void (*)(cPhysJointContact** cache, int& used, int size);

// Scratch memory of the steps: grown on demand and kept, so a running world allocates nothing.
class cPhysStepScratch
{
public:
    // Room for `bytes` more bytes, 16-byte aligned; valid until Reset.
    void* Take(std::size_t bytes);
    template <class T> T* Take(int count) { return static_cast<T*>(Take(sizeof(T) * std::size_t(count))); }
    // Gives back everything taken; grows the block to what the last round needed.
    void Reset();

private:
    std::unique_ptr<std::byte[]> m_block;
    std::size_t m_nSize = 0;
    std::size_t m_nUsed = 0;
    // What did not fit this round; the block grows to hold it all at the next Reset.
    std::size_t m_nWanted = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_overflow;
};

class cPhysWorld
{
public:
    cPhysWorld();
    cPhysWorld(const cPhysWorld&) = delete;
    cPhysWorld& operator=(const cPhysWorld&) = delete;
    ~cPhysWorld();

    // The world stream; Load adds to what the world holds and returns 0, with a message and the world
    // unchanged, for a damaged stream. Save writes only what Load accepts: it returns 0, with a
    // message and nothing written, for a world holding values that are not finite.
    virtual int Load(cByteStream& stream);
    virtual int Save(cByteStream& stream);

    int AddObject(cPhysObject* body);
    int AddJoint(cPhysJoint* joint);
    int RemoveObject(cPhysObject* body);
    int RemoveJoint(cPhysJoint* joint);
    cPhysObject* FindBodyId(int id) const;
    int AreConnected(const cPhysObject* a, const cPhysObject* b) const;

    // type: bit 4 a bone-bound body, else bit 2 a plain one; link nonzero links it.
    cPhysObject* CreatePhysBody(int type, int link);
    cPhysJoint* CreatePhysJoint(int type, int link);
    void DestroyPhysBody(cPhysObject* body);
    void DestroyPhysJoint(cPhysJoint* joint);
    // Deletes every joint and body; the cache, the parameters and the identifier counter stay.
    void Clear();

    // The largest contact cache; a tester that fills it loses the contacts beyond, with a message.
    static constexpr int MAX_CONTACT_CACHE = 1 << 16;

    // Makes the cache of `size` contacts (within 1 and MAX_CONTACT_CACHE); the step's contacts go.
    void SetContactCacheSize(int size);
    int GetContactCacheSize() const { return m_nCacheSize; }
    void InitContactList();
    void RemoveContactFromCache(cPhysJointContact* contact);
    void TestCollisions();

    // One step of dt seconds: the collision test, then the fast iterative step. A step of 0 does
    // nothing; a negative or non-finite one is refused with a message. Before the test and after
    // the step, a body whose state is not finite goes back to its last finite position and
    // rotation at rest, with a message, so that no joint or contact spreads it.
    void Update(float dt);

    void SetGravity(float y) { m_vGravity[1] = y; }
    float GetGravity() const { return m_vGravity[1]; }
    // Both refuse, with a message, a value that is negative or not finite.
    void SetCFM(float cfm);
    float GetCFM() const { return m_fCFM; }
    void SetERP(float erp);
    float GetERP() const { return m_fERP; }
    void SetCollisionTester(tPhysCollisionTester tester) { m_pCollisionTester = tester; }
    int GetNumObjects() const { return m_nBodies; }
    int GetNumJoints() const { return m_nJoints; }
    int GetNumColls() const { return m_nContacts; }
    cPhysJoint* GetFirstJoint() const { return static_cast<cPhysJoint*>(m_pFirstJoint); }
    cPhysObject* GetFirstBody() const { return static_cast<cPhysObject*>(m_pFirstBody); }
    void UseIterativeMethod(int flag) { m_nMethod = flag; }
    int UseIterativeMethod() const { return m_nMethod; }
    void Dump();
    void Draw() {}

protected:
    // The exact step over groups of connected bodies; nothing in the library runs it.
    void FormGroups(float dt);

    void AddBase(cPhysicsBase* base, cPhysicsBase*& head);
    void RemoveBase(cPhysicsBase* base, cPhysicsBase*& head);
    void ClearContactList();

    void FormGroupsFast(float dt);
    void ProcessGroupFast(cPhysObject** bodies, int nb, cPhysJoint** joints, int nj, float dt,
                          int iterations);
    // `isotropic` holds, per body, the scalar of an inverse inertia that is a multiple of the
    // identity, else 0.
    void InternalStep(cPhysObject* const* bodies, const float* const* invInertia, const float* isotropic,
                      cPhysJoint* joint, const tPhysJointInfo& info, const tPhysJointInfoExt& ext, float h);

    void ProcessGroup(cPhysObject** bodies, int nb, cPhysJoint** joints, int nj, float dt);
    void SolveLCP(int n, float* A, float* x, float* b, float* w, int nub, float* lo, float* hi, int* findex);

    cPhysicsBase* m_pFirstBody = nullptr;
    cPhysicsBase* m_pFirstJoint = nullptr;
    int m_nBodies = 0;
    int m_nJoints = 0;
    float m_fCFM = 0.001f;
    float m_fERP = 0.2f;
    float m_vGravity[3] = {0.0f, -9.81f, 0.0f};
    tPhysCollisionTester m_pCollisionTester = nullptr;
    cPhysJointContact** m_pContactCache = nullptr;
    int m_nContacts = 0;
    int m_nCacheSize = 256;
    int m_nReserved = 2;
    int m_nMethod = 0;
    int m_nNextId = 0;
    cPhysStepScratch m_scratch;

private:
    // A contact of the step that ends, for the next step's contacts to find their anchors in.
    struct tContactTrace
    {
        const cPhysObject* body1;
        const cPhysObject* body2;
        tPhysContactAnchor anchor;
        float point2[3]; // the second body's anchor point in the world
        float slip[3];   // that point less the first body's
        bool taken;      // by a contact of this step, or not to be taken (no anchor, slipped)
    };
    // Keeps the anchors of the contacts in use, in cache order, before the tester refills the
    // cache; one whose bodies slipped apart there is let go.
    void RememberContacts();
    // A new contact takes the anchor of the last step's contact of the same bodies that it still
    // touches at, or a fresh one at its own point.
    void AnchorContact(cPhysJointContact& contact);
    // The traces of a pair of bodies; the traces' order by pair is made on the first call of a step.
    std::pair<const int*, const int*> TracesOf(const cPhysObject* body1, const cPhysObject* body2);
    std::vector<tContactTrace> m_contactTraces;
    std::vector<int> m_traceOrder; // empty until TracesOf needs it
    int m_nNextTrace = 0;          // the trace after the last one taken

    void DeleteContactCache();
    void ContainNonFinite();
    // Doubles the cache, keeping its contacts; 0 when it is already at its largest.
    int GrowContactCache();
    // A deleted joint that a cache slot holds is replaced there by a fresh contact.
    void ForgetCachedContact(const cPhysJoint* joint);
    int LoadContent(cByteStream& stream);
    int WriteContent(cByteStream& stream);
};

// The bodies and joints of one ragdoll skeleton while it is inactive, and the unit its data is
// loaded from and saved to. Its owner removes or deletes the content (Clear) before deleting it.
class cPhysSkelCtrl : public cPhysicsBaseClass, public cPhysWorld
{
public:
    int Load(cByteStream& stream) override { return cPhysWorld::Load(stream); }
    int Save(cByteStream& stream) override { return cPhysWorld::Save(stream); }

    int m_nReserved2 = 0;
};

cPhysSkelCtrl* CreatePhysSkelCtrl();
} // namespace PHYSICS
