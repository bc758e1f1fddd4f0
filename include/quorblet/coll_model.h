// Mover collision models: the shapes that particle models (cPhysBase) test against the level.
// Each particle step the bridge moves a model to its particle, the model's manager tests it, and
// the contacts found go back to the particle as tCollInfo records. The kinds: a point tested by
// six short ray casts (cCMParticle), the same fed from a link (cCMRay), a box without a test
// (cCMBox), an ellipsoid tested against the planes of nearby surfaces (cCMEllipsys), and the
// compound cCMComplex (coll_manager.h). Models are not copied.
#pragma once

#include "quorblet/box.h"
#include "quorblet/collision_base_class.h"
#include "quorblet/phys_base.h"
#include "quorblet/phys_level.h"

#include <cstdint>
#include <vector>

class cCollManager;

// A contact with the level: a point and the surface's normal there.
using tCollInfo = tPhysCollInfo;

// Kind bits of the type words: each kind ORs its bit into the base value 1 (the compound's word
// is 2 alone).
enum : uint32_t
{
    CM_KIND_BASE = 1,
    CM_KIND_COMPLEX = 2,
    CM_KIND_PARTICLE = 4,
    CM_KIND_BOX = 16,
    CM_KIND_ELLIPSYS = 64,
    CM_KIND_RAY = 128,
};

enum : uint32_t
{
    CM_FOUND_CONTACTS = 0x1, // the point test found contacts (the ellipsoid: test water surfaces)
    CM_BOUND_VALID = 0x40,
    CM_TEST_OFF = 0x80,
    CM_DRAWN = 0x10000, // set by skeletons that draw; nothing here reads it
    CM_USE_HIT_CACHE = 0x40000000,
    CM_POINT_TEST = 0x80000000,
};

// Status bits set together by a plane crossing.
constexpr uint32_t CM_STATUS_CROSSED = 2 | 8;

class cCollModel : public cCollisionBaseClass
{
public:
    // The size of a model's block in the manager's stream.
    static constexpr int BLOCK_BYTES = 24;

    cCollModel() = default;
    ~cCollModel() override = default;

    // The block: type word, flags, group mask, dimension. Load returns 1, or 0 with a message and
    // nothing changed for a short block, one of another kind or a dimension that is not finite or
    // negative; the cache and result bits of loaded flags are dropped.
    int Load(cByteStream& stream) override;
    // 1.
    int Save(cByteStream& stream) override;
    // The box swept from the last to the current position, grown by the bounding radius.
    void GetAABB(tAABB& box) override;
    void Draw() override {}

    virtual void ComputeBoundSph() { m_boundRad = VectLen(m_dimension); }
    virtual void ComputeCollRad(const tVect3& /*direction*/)
    {
        ComputeBoundSph();
        m_collRad = m_boundRad;
    }
    // 1, with the status bits CM_STATUS_CROSSED, when the path from the last to the current position
    // crossed the plane moved out by the collision radius along `plane`'s normal.
    virtual int PreTestCollision(const _tPlane& plane);
    // Tests the model against its level; nonzero when it has contacts to report.
    virtual int TestCollisions();
    virtual void SetDimension(const tVect3& dimension);
    virtual void SetBound(const tAABB& box) { m_bound = box; }
    virtual void DumpModel() const {}

    uint32_t GetType() const { return m_type; }
    void SetStatus(uint32_t bits) { m_status |= bits; }
    void ResetStatus() { m_status = 0; }
    uint32_t IsRetVal(uint32_t mask) const { return m_status & mask; }
    void SetFlag(uint32_t bits) { m_flags |= bits; }
    void RemoveFlag(uint32_t bits) { m_flags &= ~bits; }
    uint32_t IsFlagSet(uint32_t bits) const { return m_flags & bits; }
    void SetCollMask(uint32_t mask) { m_collMask = mask; }
    uint32_t GetCollMask() const { return m_collMask; }
    // Groups 1 to 32; others are ignored.
    void GroupMember(int group);
    void GroupRemove(int group);
    int IsGrpMember(int group) const;
    const tVect3& GetPos() const { return m_pos; }
    const tVect3& GetLastPos() const { return m_lastPos; }
    // The current position becomes the last one.
    void SetPos(const tVect3& position);
    void SetLastPos(const tVect3& position) { m_lastPos = position; }
    const m3x3& GetRot() const { return m_rot; }
    const m3x3& GetLastRot() const { return m_lastRot; }
    void SetRot(const m3x3& rotation);
    void SetLastRot(const m3x3& rotation) { m_lastRot = rotation; }
    const tVect3& GetDimension() const { return m_dimension; }
    const tAABB& GetBound() const { return m_bound; }
    cCollManager* GetParent() const { return m_pParent; }
    void SetParent(cCollManager* parent) { m_pParent = parent; }
    void SetPhysModel(void* partner) { m_pPhysModel = partner; }
    void* GetPhysModel() const { return m_pPhysModel; }
    // A null level is refused with a message; a model without a level tests nothing.
    void SetBsp(PHYSICS::cPhysLevel* level);
    PHYSICS::cPhysLevel* GetBsp() const { return m_pBsp; }
    int GetNumColls() const { return int(m_colls.size()); }
    // The record at the index; a zero record for an index out of range.
    tCollInfo GetCollision(int index) const
    {
        return index >= 0 && index < GetNumColls() ? m_colls[size_t(index)] : tCollInfo{nullVect, nullVect};
    }
    float GetCollRad() const { return m_collRad; }
    float GetBoundRad() const { return m_boundRad; }

protected:
    explicit cCollModel(uint32_t type) : m_type(type) {}
    void AddCollision(const tCollInfo& contact) { m_colls.push_back(contact); }
    void ClearCollisions() { m_colls.clear(); }

    tVect3 m_pos = nullVect;
    m3x3 m_rot{0, 0, 0, 0, 0, 0, 0, 0, 0};
    tVect3 m_lastPos = nullVect;
    m3x3 m_lastRot{0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t m_flags = 0;
    uint32_t m_status = 0;
    uint32_t m_collMask = 0;
    PHYSICS::cPhysLevel* m_pBsp = nullptr;
    float m_boundRad = 0.0f;
    float m_collRad = 0.0f;
    tVect3 m_dimension{0.057735026f, 0.057735026f, 0.057735026f};
    cCollManager* m_pParent = nullptr;
    uint32_t m_type = CM_KIND_BASE;
    void* m_pPhysModel = nullptr;
    tAABB m_bound{0, 0, 0, 0, 0, 0};

private:
    std::vector<tCollInfo> m_colls;
};

// A point: six ray casts of the collision radius along the axes; each hit gives a contact whose
// point lies on the hit plane moved out by the radius, so a particle projected onto it stays that
// far in front of the surface.
class cCMParticle : public cCollModel
{
public:
    cCMParticle() : cCollModel(CM_KIND_BASE | CM_KIND_PARTICLE) { SetFlag(CM_POINT_TEST); }
    // The box around the current position alone, cached until CM_BOUND_VALID is cleared.
    void GetAABB(tAABB& box) override;
    int TestCollisions() override;

protected:
    explicit cCMParticle(uint32_t type) : cCollModel(type) { SetFlag(CM_POINT_TEST); }
};

// The point test of a link's ray: the bridge puts the last position on the link's first model and
// the current one on its second.
class cCMRay : public cCMParticle
{
public:
    cCMRay() : cCMParticle(CM_KIND_BASE | CM_KIND_PARTICLE | CM_KIND_RAY) {}
};

class cCMBox : public cCollModel
{
public:
    cCMBox() : cCollModel(CM_KIND_BASE | CM_KIND_BOX) {}
    void ComputeCollRad(const tVect3& /*direction*/) override {}
    int TestCollisions() override { return 0; }
};

// An ellipsoid with the dimension as semi-axes, tested against the planes of the surfaces in the
// leaves its swept box meets. It keeps its records but never reports (returns 0).
class cCMEllipsys : public cCollModel
{
public:
    cCMEllipsys() : cCollModel(CM_KIND_BASE | CM_KIND_ELLIPSYS) {}
    void ComputeBoundSph() override;
    // The extent along the direction.
    void ComputeCollRad(const tVect3& direction) override;
    int TestCollisions() override;

    // Surfaces asked of the level per test.
    static constexpr int MAX_SURFACES = 256;
};
