// COLLISION_BRUTE::cCollMan: a list of collision geometries whose overlapping pairs become contact
// joints of the rigid world; every pair is considered each step (masks, joints, bounds, then the
// pair test the two kinds name), each geometry is also tested against the ground plane y = 0 and
// the level when its collide mask asks. cCollComplex: a geometry made of a manager's geometries.
#pragma once

#include "quorblet/coll_geom.h"

#include <vector>

namespace COLLISION_BRUTE
{
class cCollMan
{
public:
    // Contacts one pair test may give (four: a box resting flat is held at every corner of its
    // face), and the level test.
    static constexpr int PAIR_ROOM = 4;
    static constexpr int WORLD_ROOM = 64;
    // Compounds nest at most this deep in a stream.
    static constexpr int MAX_NESTING = 16;

    cCollMan() = default;
    cCollMan(const cCollMan&) = delete;
    cCollMan& operator=(const cCollMan&) = delete;
    // Deletes the geometries its create operations (and loads) made; the others only leave.
    virtual ~cCollMan();

    // Appends the stream's geometries (in the stream's order) and returns the bytes read; 0, with
    // a message and nothing changed, for a short or damaged stream.
    virtual int Load(cByteStream& stream);
    // The count, then each geometry's type and record; the bytes written.
    virtual int Save(cByteStream& stream);

    // Links the geometry at the head (leaving the manager that held it) with the next id; the
    // count before. -1 for null, and (with a message) for a compound that holds this manager.
    int AddGeom(cCollGeom* geometry);
    // Unlinks a geometry of this list (its owner is cleared); any other is left as it is.
    void RemoveGeom(cCollGeom* geometry);
    void DestroyCollGeom(cCollGeom* geometry);
    cCollGeom* FindGeomId(int id) const;
    // Unlinks every geometry, deleting those the manager made.
    void Clean();

    cCollBox* CreateCollBox();
    cCollSphere* CreateCollSphere();
    cCollCylinder* CreateCollCylinder();
    cCollTxGeom* CreateCollTransform();
    // Types 2 box, 3 sphere, 4 cylinder; linked when `add` is nonzero. Null for other types.
    cCollGeom* CreateCollGeom(uint32_t type, int add);

    cCollGeom* GetFirstGeom() const { return m_pFirst; }
    int GetNumGeoms() const { return m_nGeoms; }
    void Draw() {}
    // The level the geometries are tested against; null tests none.
    void SetLevel(PHYSICS::cPhysLevel* level) { m_pLevel = level; }
    PHYSICS::cPhysLevel* GetLevel() const { return m_pLevel; }

    // The rigid world's collision tester: fills joints[count ..] from g_pPhysCollMan, never
    // beyond `maximum`.
    static void Test(PHYSICS::cPhysJointContact** joints, int& count, int maximum);
    // The same on this manager.
    void TestGeoms(PHYSICS::cPhysJointContact** joints, int& count, int maximum);

    // Whether `manager` is this one or lies inside one of its compounds.
    bool Holds(const cCollMan* manager) const;

private:
    cCollGeom* Adopt(cCollGeom* geometry);
    void Unlink(cCollGeom* geometry);
    // Load at a depth of compound nesting.
    int LoadAt(cByteStream& stream, int depth);
    // One geometry of the stream (type word and record), made by this manager; null when damaged.
    cCollGeom* ReadGeom(cByteStream& stream, int depth);
    // The pair whose masks and bounds meet: the body filters, then the pair test.
    void TestPair(cCollGeom& r, cCollGeom& s, PHYSICS::cPhysJointContact** joints, int& count, int maximum);
    void TestGround(cCollGeom& r, PHYSICS::cPhysJointContact** joints, int& count, int maximum);
    void TestLevel(cCollGeom& r, PHYSICS::cPhysJointContact** joints, int& count, int maximum);

    friend class cCollComplex;

    cCollGeom* m_pFirst = nullptr;
    int m_nGeoms = 0;
    int m_nNextId = 0;
    PHYSICS::cPhysLevel* m_pLevel = nullptr;
    PHYSICS::tPhysContactGeomParam m_pair[PAIR_ROOM] = {};
    PHYSICS::tPhysContactGeomParam m_world[WORLD_ROOM] = {};
    PHYSICS::cCollDataSet m_worldData;
    // What the pair filters read of each geometry, one array per value in list order, gathered
    // once per test. The pairs whose masks and bounds meet are found by a sweep along x over the
    // geometries sorted by their bounds' minimum x (the order is kept from test to test, so the
    // sort has little to do), then taken in list order.
    struct tPairFilter
    {
        std::vector<float> bound[6]; // minimum x, y, z, then maximum x, y, z
        std::vector<float> sweepKey; // minimum x; +infinity for a bound that can meet nothing
        std::vector<uint32_t> category;
        std::vector<uint32_t> collideWith;
        std::vector<cCollGeom*> geometry;
        std::vector<uint32_t> order;
        // The sweep's values in sweep order: key, maximum x, minimum and maximum y and z, masks.
        struct tSwept
        {
            float key, maxX, minY, maxY, minZ, maxZ;
            uint32_t category, collideWith;
        };
        std::vector<tSwept> swept;
        std::vector<uint64_t> pairs; // first index in the high half, second in the low
    };
    void GatherPairFilter();
    void FindPairs();
    tPairFilter m_filter;
};

// A container of geometries (its manager part). It offers no pair test and gives no contacts of
// its own; its bound is the union of its members' bounds. Its stream record is its manager's.
class cCollComplex : public cCollGeom, public cCollMan
{
public:
    cCollComplex() : cCollGeom(GEOM_COMPOUND) {}
    int Load(cByteStream& stream) override;
    int Save(cByteStream& stream) override;
    const tAABB& GetBound() override;
    bool IsPlaced() const override { return true; }
};
} // namespace COLLISION_BRUTE

extern COLLISION_BRUTE::cCollMan* g_pPhysCollMan;
