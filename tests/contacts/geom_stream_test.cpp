// The contact generator's stream: round trips with every kind and nested compounds, and damaged
// streams that fail whole, leaving the manager and the stream position as they were.
#include "contact_scene.h"
#include "quorblet/byte_stream.h"
#include "stream_damage.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{
using namespace contact_test;

std::vector<uint8_t> Bytes(cByteStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}

// A manager holding a box, a sphere, a cylinder, a plane, and a compound with a sphere and a
// nested compound with a box; the first three on bodies with ids 0, 1, 2.
struct tSavedScene
{
    cPhysObject bodies[3];
    cCollMan man;

    tSavedScene()
    {
        for (int i = 0; i < 3; ++i)
        {
            Place(bodies[i], tPose({float(i), 1, 0}));
            bodies[i].m_nId = i;
        }
        cCollBox* box = man.CreateCollBox();
        box->SetDims({1, 2, 3});
        box->AttachBody(&bodies[0]);
        box->SetCollCategory(4);
        box->SetCollWith(0x10000001);
        cCollSphere* sphere = man.CreateCollSphere();
        sphere->SetRadius(0.5f);
        sphere->AttachBody(&bodies[1]);
        cCollCylinder* cylinder = man.CreateCollCylinder();
        cylinder->SetRadius(0.25f);
        cylinder->SetLength(2.0f);
        cylinder->SetAxis(2);
        cylinder->AttachBody(&bodies[2]);
        auto* plane = new cCollPlane;
        plane->SetParam(0, 1, 0, -2);
        man.AddGeom(plane);
        auto* compound = new cCollComplex;
        compound->CreateCollSphere()->SetRadius(2.0f);
        auto* nested = new cCollComplex;
        nested->CreateCollBox()->SetDims({4, 4, 4});
        compound->AddGeom(nested);
        man.AddGeom(compound);
        // Bounds cached so the stream carries the cache flag.
        for (cCollGeom* g = man.GetFirstGeom(); g; g = g->GetNext())
            g->GetBound();
    }
    ~tSavedScene()
    {
        // The plane and compounds were added, not made.
        DestroyAll(man);
    }
};

TEST(CollManStream, RoundTripKeepsKindsOrderIdsAndBodyIds)
{
    tSavedScene scene;
    cByteStream saved;
    const int bytes = scene.man.Save(saved);
    EXPECT_EQ(bytes, int(saved.GetSize()));

    saved.Rewind();
    cCollMan loaded;
    ASSERT_EQ(loaded.Load(saved), bytes);
    ASSERT_EQ(loaded.GetNumGeoms(), 5);
    std::vector<uint32_t> kinds;
    for (cCollGeom* g = loaded.GetFirstGeom(); g; g = g->GetNext())
        kinds.push_back(g->GetType());
    EXPECT_EQ(kinds,
              (std::vector<uint32_t>{GEOM_COMPOUND, GEOM_PLANE, GEOM_CYLINDER, GEOM_SPHERE, GEOM_BOX}));
    cCollGeom* g = loaded.GetFirstGeom();
    for (cCollGeom* original = scene.man.GetFirstGeom(); original;
         original = original->GetNext(), g = g->GetNext())
    {
        EXPECT_EQ(g->GetType(), original->GetType());
        if (g->GetType() != GEOM_COMPOUND)
        {
            EXPECT_EQ(g->GetId(), original->GetId());
        }
        EXPECT_EQ(g->GetBodyId(), original->GetBodyId());
        EXPECT_EQ(g->GetCollCategory(), original->GetCollCategory());
        EXPECT_EQ(g->GetCollWith(), original->GetCollWith());
        // The cached bound is not taken from the stream.
        EXPECT_FALSE(g->IsFlagSet(GEOM_BOUND_VALID));
    }
    auto& compound = dynamic_cast<cCollComplex&>(*loaded.GetFirstGeom());
    ASSERT_EQ(compound.GetNumGeoms(), 2);
    EXPECT_EQ(dynamic_cast<cCollComplex&>(*compound.GetFirstGeom()).GetNumGeoms(), 1);

    cByteStream again;
    loaded.Save(again);
    EXPECT_EQ(Bytes(again), Bytes(saved));
    // The next id comes after the loaded ones.
    EXPECT_GT(loaded.CreateCollBox()->GetId(), scene.man.GetFirstGeom()->GetId());
}

TEST(CollManStream, LoadedGeometriesWaitForTheirBodies)
{
    tSavedScene scene;
    cByteStream saved;
    scene.man.Save(saved);
    saved.Rewind();
    cCollMan loaded;
    ASSERT_GT(loaded.Load(saved), 0);
    cCollGeom* box = loaded.FindGeomId(scene.man.FindGeomId(0)->GetId());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetBodyId(), 0);
    EXPECT_EQ(box->GetPhysModel(), nullptr);
    EXPECT_FALSE(box->IsPlaced());

    int count = 0;
    PHYSICS::cPhysJointContact contacts[8];
    PHYSICS::cPhysJointContact* cache[8];
    for (int i = 0; i < 8; ++i)
        cache[i] = &contacts[i];
    loaded.TestGeoms(cache, count, 8);
    EXPECT_EQ(count, 0);
    // Relinked, the box (collide mask with a ground bit) meets the ground.
    cPhysObject body;
    Place(body, tPose({0, 0.9f, 0}));
    box->AttachBody(&body);
    loaded.TestGeoms(cache, count, 8);
    EXPECT_GT(count, 0);
}

TEST(CollManStream, BodylessGeometrySavesBodyIdMinusOne)
{
    cCollMan man;
    man.CreateCollSphere()->SetRadius(1.0f);
    cByteStream saved;
    man.Save(saved);
    int32_t bodyId = 0;
    std::memcpy(&bodyId, saved.GetBuf() + 8 + 44, 4);
    EXPECT_EQ(bodyId, -1);
}

TEST(CollManStream, DamagedStreamsFailWhole)
{
    tSavedScene scene;
    cByteStream saved;
    scene.man.Save(saved);
    const std::vector<uint8_t> good = Bytes(saved);
    // Entry offsets: the compound (type word at 4) spans its nested stream; the plane (4 + 52 +
    // 16), the cylinder (4 + 64), the sphere (4 + 56) and the box (4 + 64) follow it, the box last.
    const size_t boxAt = good.size() - 68;
    const size_t sphereAt = boxAt - 60;
    const size_t cylinderAt = sphereAt - 68;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<tDamage> cases = {
        {"count beyond the bytes", [](auto& b) { PutWord(b, 0, 1000000); }},
        {"unknown type word", [&](auto& b) { PutWord(b, boxAt, 9); }},
        {"transform type word", [&](auto& b) { PutWord(b, boxAt, GEOM_TRANSFORM); }},
        {"record type differs from the entry", [&](auto& b) { PutWord(b, boxAt + 4 + 28, GEOM_SPHERE); }},
        {"id beyond any count", [&](auto& b) { PutWord(b, boxAt + 4 + 48, 0x7FFFFFFF); }},
        {"negative box side", [&](auto& b) { PutFloat(b, boxAt + 4 + 52 + 4, -1.0f); }},
        {"NaN sphere radius", [&](auto& b) { PutFloat(b, sphereAt + 4 + 52, nan); }},
        {"cylinder axis id 3", [&](auto& b) { PutWord(b, cylinderAt + 4 + 52 + 8, 3); }},
        {"nested count beyond the bytes", [](auto& b) { PutWord(b, 8, 0x7FFFFFFF); }},
    };
    ExpectDamagedFormsFail(good, cases,
                           [](cByteStream& stream, int held)
                           {
                               cCollMan man;
                               for (int i = 0; i < held; ++i)
                                   man.CreateCollBox();
                               return std::pair{man.Load(stream), man.GetNumGeoms()};
                           });
}

TEST(CollManStream, CompoundsNestedTooDeepAreRefused)
{
    // Each level: count 1, type 0; the innermost count 0.
    std::vector<uint8_t> bytes;
    const int depth = cCollMan::MAX_NESTING + 1;
    for (int i = 0; i < depth; ++i)
        for (uint32_t word : {1u, 0u})
            bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&word),
                         reinterpret_cast<uint8_t*>(&word) + 4);
    bytes.insert(bytes.end(), 4, 0);
    cByteStream stream;
    stream.SetBuf(bytes.data(), int(bytes.size()), -1);
    cCollMan man;
    EXPECT_EQ(man.Load(stream), 0);
    // One level less loads.
    std::vector<uint8_t> shallower(bytes.begin() + 8, bytes.end());
    stream.SetBuf(shallower.data(), int(shallower.size()), -1);
    EXPECT_GT(man.Load(stream), 0);
}
} // namespace
