// COLLISION_BRUTE::cCollGeom: the shapes the rigid contact generator pairs (plane, sphere, box,
// capped cylinder, a transform around another geometry, a compound of geometries). A geometry
// usually reads its position and rotation through pointers into the rigid body it moves with;
// it caches its world bound, carries the masks that decide what it may touch and the id and link
// by which its manager holds it. Geometries are not copied.
#pragma once

#include "quorblet/box.h"
#include "quorblet/collision_base_class.h"
#include "quorblet/log_channels.h"
#include "quorblet/phys_body.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_level.h"

#include <cstdint>

namespace COLLISION_BRUTE
{
class cCollGeom;
class cCollMan;
class cCollTxGeom;

enum : uint32_t
{
    GEOM_COMPOUND = 0,
    GEOM_PLANE = 1,
    GEOM_BOX = 2,
    GEOM_SPHERE = 3,
    GEOM_CYLINDER = 4,
    GEOM_TRANSFORM = 5,
};

enum : uint32_t
{
    GEOM_OWNS_BUFFERS = 1,
    GEOM_BOUND_VALID = 2,
};

// The collide-mask value that asks for the test against the level, and the bits that ask for
// the ground plane y = 0.
constexpr uint32_t GEOM_COLLIDE_LEVEL = 1;
constexpr uint32_t GEOM_COLLIDE_GROUND = 0xF0000000u;

constexpr int COLL_LOG_CHANNEL = LOG_CHANNEL_COLL;

// A pair test: writes at most `room` contacts (position, normal, depth) and returns how many.
// Which argument the normal points into is told by NormalIntoFirst.
using tPairTest = int (*)(const cCollGeom& a, const cCollGeom& b, PHYSICS::tPhysContactGeomParam* out,
                          int room);

// Whether the pair test of (first type, second type) gives normals into its first argument: when
// the types are equal or the second is a plane.
inline bool NormalIntoFirst(uint32_t firstType, uint32_t secondType)
{
    return firstType == secondType || secondType == GEOM_PLANE;
}

// A geometry reading a body is detached when the body is deleted: it loses the body, position and
// rotation (and leaves the transform wrapping it), with a message, and takes part in no test until
// it is relinked.
class cCollGeom : public cCollisionBaseClass, public PHYSICS::cPhysBodyReader
{
public:
    // The base record's size in a stream.
    static constexpr int RECORD_BYTES = 52;
    // Ids a loaded record may carry lie below this.
    static constexpr int32_t MAX_ID = 1 << 30;

    cCollGeom() = default;
    // Leaves its manager's list.
    ~cCollGeom() override;

    // The record (base fields, then the kind's own). Load returns 0 with a message and changes
    // nothing when the record is short, of another type, or holds a size that is not finite or
    // negative; a loaded geometry keeps its body id apart and takes no part in tests until its
    // owner relinks it (AttachBody, or SetPos and SetRot).
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    void GetAABB(tAABB& box) override { box = GetBound(); }
    void Draw() override {}

    // The contacts with the level inside the geometry's bound (planes of polygons and brushes),
    // at most `room`; the records get position, normal and depth.
    virtual int TestWorld(PHYSICS::cPhysLevel& level, PHYSICS::tPhysContactGeomParam* out,
                          PHYSICS::cCollDataSet& data, int room);
    virtual tPairTest GetColliderFn(uint32_t /*otherType*/) const { return nullptr; }
    // The world bound, recomputed when the cached one is stale. A geometry that is not placed
    // has the empty bound (minimum above maximum), which overlaps nothing.
    virtual const tAABB& GetBound();
    virtual float GetVolume() const { return 0.0f; }
    virtual void Scale(float /*factor*/) {}
    // Whether the geometry has what its tests read (position and rotation for most kinds).
    virtual bool IsPlaced() const { return m_pPos && m_pRot; }

    // With GEOM_OWNS_BUFFERS the values are copied into the geometry's own buffers; otherwise the
    // geometry reads through the pointer from then on.
    void SetPos(const float* position);
    void SetRot(const float* rotation);
    const float* GetPos() const { return m_pPos; }
    const float* GetRot() const { return m_pRot; }
    tVect3 Position() const { return {m_pPos[0], m_pPos[1], m_pPos[2]}; }
    // Column j of the rotation: the geometry's axis j in world space.
    tVect3 Axis(int j) const { return {m_pRot[j], m_pRot[4 + j], m_pRot[8 + j]}; }
    // The body the geometry moves with: position and rotation are read from it from now on.
    void AttachBody(PHYSICS::cPhysObject* body);

    uint32_t GetType() const { return m_type; }
    void SetNext(cCollGeom* next) { m_pNext = next; }
    cCollGeom* GetNext() const { return m_pNext; }
    void SetPhysModel(PHYSICS::cPhysObject* body) { ReadBody(body); }
    PHYSICS::cPhysObject* GetPhysModel() const { return GetReadBody(); }
    // The body's id, or the id a load read while the geometry is not yet relinked; -1 for none.
    int GetBodyId() const;
    cCollMan* GetParent() const { return m_pOwner; }
    void SetCollCategory(uint32_t mask) { m_category = mask; }
    void SetCollWith(uint32_t mask) { m_collideWith = mask; }
    uint32_t GetCollCategory() const { return m_category; }
    uint32_t GetCollWith() const { return m_collideWith; }
    uint32_t IsFlagSet(uint32_t bits) const { return m_flags & bits; }
    void SetFlag(uint32_t bits) { m_flags |= bits; }
    void RemoveFlag(uint32_t bits) { m_flags &= ~bits; }
    int GetId() const { return m_id; }
    bool MayCollide(const cCollGeom& other) const
    {
        return (other.m_collideWith & m_category) != 0 || (other.m_category & m_collideWith) != 0;
    }
    uint32_t MayCollide(uint32_t mask) const { return mask & m_collideWith; }

protected:
    explicit cCollGeom(uint32_t type) : m_type(type) {}
    // The kind's own record after the base one; 0 when it is refused.
    virtual int SaveKind(cByteStream& /*stream*/) { return 0; }
    virtual int CheckKind(cByteStream& /*stream*/) { return 1; }
    virtual void LoadKind(cByteStream& /*stream*/) {}
    virtual void ComputeBound(tAABB& /*bound*/) {}
    void BodyDeleted(PHYSICS::cPhysObject& body) override;
    // The owned buffers, made on first use.
    void OwnBuffers();

    uint32_t m_flags = 0;
    tAABB m_bound{9999999.0f, 9999999.0f, 9999999.0f, -9999999.0f, -9999999.0f, -9999999.0f};
    uint32_t m_type = GEOM_COMPOUND;
    const float* m_pPos = nullptr;
    const float* m_pRot = nullptr;

private:
    friend class cCollMan;
    friend class cCollTxGeom;

    cCollGeom* m_pNext = nullptr;
    uint32_t m_category = 0;
    uint32_t m_collideWith = 1;
    int32_t m_spare = -1;
    int32_t m_id = -1;
    int32_t m_loadedBodyId = -1;
    cCollMan* m_pOwner = nullptr;
    // The transform that wraps it; the transform forgets a geometry deleted before it.
    cCollTxGeom* m_pWrapper = nullptr;
    // Made by a manager's create operation: the manager holding it deletes it.
    bool m_bManaged = false;
    alignas(16) float m_ownPos[4] = {};
    alignas(16) float m_ownRot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

// The plane a x + b y + c z + d = 0 with the unit normal (a, b, c) towards the free side. Its bound
// is never computed: unless set, it overlaps nothing.
class cCollPlane : public cCollGeom
{
public:
    cCollPlane() : cCollGeom(GEOM_PLANE) {}
    void SetParam(float a, float b, float c, float d);
    void GetParam(float& a, float& b, float& c, float& d) const;
    tVect3 GetNormal() const { return {m_a, m_b, m_c}; }
    float GetOffset() const { return m_d; }
    float Dist(const tVect3& p) const { return m_a * p.x + m_b * p.y + m_c * p.z + m_d; }
    const tAABB& GetBound() override { return m_bound; }
    bool IsPlaced() const override { return true; }

protected:
    int SaveKind(cByteStream& stream) override;
    int CheckKind(cByteStream& stream) override;
    void LoadKind(cByteStream& stream) override;

private:
    float m_a = 0.0f, m_b = 0.0f, m_c = 0.0f, m_d = 0.0f;
};

class cCollSphere : public cCollGeom
{
public:
    cCollSphere() : cCollGeom(GEOM_SPHERE) {}
    // Refused (with a message) when not finite or negative.
    void SetRadius(float radius);
    float GetRadius() const { return m_radius; }
    tPairTest GetColliderFn(uint32_t otherType) const override;
    float GetVolume() const override;
    void Scale(float factor) override;

protected:
    int SaveKind(cByteStream& stream) override;
    int CheckKind(cByteStream& stream) override;
    void LoadKind(cByteStream& stream) override;
    void ComputeBound(tAABB& bound) override;

private:
    float m_radius = 0.0f;
};

class cCollBox : public cCollGeom
{
public:
    cCollBox() : cCollGeom(GEOM_BOX) {}
    // Full side lengths; refused (with a message) when one is not finite or negative.
    void SetDims(const tVect3& dims);
    const tVect3& GetDims() const { return m_dims; }
    tPairTest GetColliderFn(uint32_t otherType) const override;
    float GetVolume() const override { return m_dims.x * m_dims.y * m_dims.z; }
    void Scale(float factor) override;

protected:
    int SaveKind(cByteStream& stream) override;
    int CheckKind(cByteStream& stream) override;
    void LoadKind(cByteStream& stream) override;
    void ComputeBound(tAABB& bound) override;

private:
    tVect3 m_dims = nullVect;
};

// A capped cylinder (capsule): the segment of `length` along rotation column `axis`, centred on
// the position, swept by a sphere of `radius`.
class cCollCylinder : public cCollGeom
{
public:
    cCollCylinder() : cCollGeom(GEOM_CYLINDER) {}
    // Refused (with a message) when not finite or negative.
    void SetRadius(float radius);
    void SetLength(float length);
    // Refuses (with a message) an id other than 0, 1 or 2.
    void SetAxis(int id);
    float GetRadius() const { return m_radius; }
    float GetLength() const { return m_length; }
    int GetAxis() const { return m_axis; }
    tVect3 GetAxisVector() const { return Axis(m_axis); }
    tPairTest GetColliderFn(uint32_t otherType) const override;
    float GetVolume() const override;
    void Scale(float factor) override;

protected:
    int SaveKind(cByteStream& stream) override;
    int CheckKind(cByteStream& stream) override;
    void LoadKind(cByteStream& stream) override;
    void ComputeBound(tAABB& bound) override;

private:
    float m_radius = 0.0f;
    float m_length = 0.0f;
    int32_t m_axis = 0;
};

// Places another geometry relative to this one. The wrapped geometry keeps its own position and
// rotation as the offset in this geometry's frame; its world transform is composed into a copy
// here, so asking for the bound again does not move it further.
class cCollTxGeom : public cCollGeom
{
public:
    cCollTxGeom() : cCollGeom(GEOM_TRANSFORM) {}
    // Gives the wrapped geometry back its own pointers.
    ~cCollTxGeom() override;
    // The geometry's current position and rotation become its offset (a geometry wrapped by
    // another transform leaves it); null unwraps.
    void SetGeometry(cCollGeom* geometry);
    cCollGeom* GetGeometry() const { return m_pGeometry; }
    const tAABB& GetBound() override;
    bool IsPlaced() const override { return m_pGeometry && cCollGeom::IsPlaced(); }

protected:
    void ComputeTransform();

private:
    friend class cCollGeom;
    void Unwrap();

    cCollGeom* m_pGeometry = nullptr;
    alignas(16) float m_worldPos[4] = {};
    alignas(16) float m_worldRot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};
} // namespace COLLISION_BRUTE
