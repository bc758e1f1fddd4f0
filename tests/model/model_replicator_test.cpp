// The model class registry: ids, lookups, kinds, removal, and a class registered with the macros.
#include "quorblet/data_stream.h"
#include "quorblet/model_replicator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Two registered classes made with the one-line registration.
class cTestNode
{
    // The macro supplies what the tests call on the class, such as Destroy, GetClassType and
    // IsKindOf. The members after it are used from outside, so it must leave the access public.
    QB_MODEL_ROOT_CLASS(cTestNode)
    virtual ~cTestNode() { ++m_nDestroyed; }
    // Counts leaves too, since a derived object's destruction also runs this destructor.
    static int m_nDestroyed;
    // A value to check that creation through the record ran the constructor and didn't just hand
    // out memory.
    int m_nValue = 7;
};
int cTestNode::m_nDestroyed = 0;

// Adds a member of its own, so a leaf needs more room than its parent and has something to check
// after creation.
class cTestLeaf : public cTestNode
{
    QB_MODEL_CLASS(cTestLeaf)
    double m_fExtra = 2.5;
};

// A second root, unrelated to cTestNode, for the creation that must be refused.
class cTestOther
{
    QB_MODEL_ROOT_CLASS(cTestOther)
    virtual ~cTestOther() = default;
};

QB_REGISTER_MODEL_CLASS(cTestNode, "TestNode", nullptr, 32, 8);
// The leaf passes its parent's record by address; this link makes a leaf count as a "TestNode" in
// IsKindOf.
QB_REGISTER_MODEL_CLASS(cTestLeaf, "TestLeaf", &MODEL_REPLICATOR(cTestNode), 32, 8);
QB_REGISTER_MODEL_CLASS(cTestOther, "TestOther", nullptr, 32, 8);

// A creation function for records that are only looked up and compared, where no object is needed.
void* CreateNothing()
{
    return nullptr;
}

// Records of the bone and mesh branch of the class tree, registered for one test only.
class ModelReplicatorTree : public ::testing::Test
{
protected:
    // Builds BoneStatic > Bone > BoneLightVisual > BoneLightVisualSun, with ModelMesh also under
    // BoneStatic and Mesh as a root. The order matters: a parent must exist before its children,
    // and the removal test takes m_records[1] to be "Bone".
    void SetUp() override
    {
        cModelReplicator* boneStatic = Add("BoneStatic", nullptr);
        cModelReplicator* bone = Add("Bone", boneStatic);
        cModelReplicator* light = Add("BoneLightVisual", bone);
        Add("BoneLightVisualSun", light);
        Add("ModelMesh", boneStatic);
        Add("Mesh", nullptr);
    }
    void TearDown() override
    {
        // Popping from the back destroys children before their parents. Leaving it to the vector's
        // destructor would give no promise about the order.
        while (!m_records.empty())
            m_records.pop_back();
    }
    // The fixture's own record of the name: the library registers some of these names too.
    cModelReplicator* Own(const char* name) const
    {
        for (const auto& record : m_records)
            if (std::strcmp(record->GetName(), name) == 0) return record.get();
        return nullptr;
    }
    // Constructing a record also registers it. The unique_ptr keeps its address fixed while the
    // vector grows, which matters because children and the registry point at it.
    cModelReplicator* Add(const char* name, cModelReplicator* parent)
    {
        m_records.push_back(std::make_unique<cModelReplicator>(name, &CreateNothing, parent));
        return m_records.back().get();
    }

    std::vector<std::unique_ptr<cModelReplicator>> m_records;
};

// A name other than the given one with the same id.
std::string NameWithIdOf(const char* name)
{
    const uint16_t id = ModelClassId(name);
    // Ids have 16 bits, so a match can be expected after some 65,536 candidates. The loop has no
    // other end, and the given name must not itself have the form "Collide" plus a number.
    for (unsigned n = 0;; ++n)
    {
        const std::string candidate = "Collide" + std::to_string(n);
        if (ModelClassId(candidate.c_str()) == id) return candidate;
    }
}
} // namespace

// ModelClassId must keep giving these exact values, as ids are written to streams and looked up
// later. For the standard check string, ~0xCBF43926 is 0x340BC6D9, so its id is 0xC6D9.
TEST(ModelReplicator, IdIsTheLowHalfOfTheUninvertedCrc32Register)
{
    EXPECT_EQ(ModelClassId("BoneStatic"), 0x531A);
    // "123456789" has the CRC-32 0xCBF43926 after the final inversion.
    EXPECT_EQ(ModelClassId("123456789"), static_cast<uint16_t>(~0xCBF43926u));
    EXPECT_EQ(ModelClassId(""), 0xFFFF);
}

// Two classes with one id can't both be found, as the collision test below shows, so a new class
// name belongs in this list before it is used.
TEST(ModelReplicator, TheRegisteredClassNamesHaveDistinctIds)
{
    const char* names[] = {
        "BoneStatic",
        "BoneSkeleton",
        "AnimControl",
        "AnimChannelBase",
        "ModelAnim",
        "AnimChannel",
        "ModelAnimNode",
        "Mesh",
        "MeshRenderer",
        "ModelAnimPak",
        "ModelColl",
        "ModelLOD",
        "BodyStateMachine",
        "ModelPart",
        "DynaControl",
        "DynaSkeletonBase",
        "MeshColl",
        "ModelMesh",
        "Bone",
        "BoneBipBody",
        "BoneSpine",
        "BoneRefTarget",
        "BoneLimbTarget",
        "BoneFx",
        "BoneLight",
        "BoneLightVisual",
        "BoneSoundRandom",
        "BoneLightOmni",
        "BoneLightSpot",
        "BoneLightVisualBulb",
        "BoneLightVisualFire",
        "BoneLightVisualSun",
        "BoneLightVisualSunSet",
        "BoneLightVisualMoon",
        "BoneLightVisualSpot",
        "BoneSoundStep",
        "AnimBlendControl",
        "AnimControlRepl",
        "AnimKeyframe",
        "AnimLight",
        "MixedAnimControl",
        "AnimControlLimb",
        "AnimKeyChannel<tCosinePosKey>",
        "AnimKeyChannel<tSimplePosKey>",
        "AnimKeyChannel<tHermitePosKey>",
        "AnimKeyChannel<tSimpleRotKey>",
        "AnimKeyChannel<tCosineRotKey>",
        "AnimKeyChannel<tHermiteRotKey>",
        "AnimKeyChannel<tAnimVisKey>",
        "AnimKeyTimeChannel<tCosinePosKey>",
        "AnimKeyTimeChannel<tSimplePosKey>",
        "AnimKeyTimeChannel<tHermitePosKey>",
        "AnimKeyTimeChannel<tSimpleRotKey>",
        "AnimKeyTimeChannel<tCosineRotKey>",
        "AnimKeyTimeChannel<tHermiteRotKey>",
        "AnimKeyTimeChannel<tAnimVisKey>",
        "ModelAnimBone",
        "ModelAnimBlender",
        "ModelAnimNodeBlend",
        "ModelAnimNodeAdd",
        "MeshBlended",
        "MeshRigid",
        "MeshRigidPS2",
        "MeshRSD",
        "MeshBlendedPrelit",
        "MeshBlendedDecals",
        "MeshRigidPrelit",
        "MeshBlendedPS2",
        "MeshBlendedExtDecals",
        "MeshRSDDecal",
        "MRHW_Rigid",
        "MRSW_Blended",
        "MRHW2_Blended",
        "MRHW2_BlendedStripped",
        "ScriptedBodyStateMachine",
        "HumanLegs",
        "HumanTorso",
        "ModelPartMA",
        "DynaLink",
        "DynaRigid",
        "DynaRigid2",
        "DynaSkeleton",
        "DynaSkeletonRigid",
        "MeshCollBrush",
        "MeshCollBsp",
    };
    // Guards the list against a lost entry; it has to change along with the list.
    ASSERT_EQ(std::size(names), 85u);
    std::set<uint16_t> ids;
    // insert reports false for an id already present, so the name printed is the later one of a
    // colliding pair.
    for (const char* name : names)
        EXPECT_TRUE(ids.insert(ModelClassId(name)).second) << name;
}

TEST_F(ModelReplicatorTree, FindByNameIsExactAndCaseSensitive)
{
    // The library may have its own "BoneStatic" registered earlier, so the result is judged by its
    // name and id and not compared with the fixture's record.
    cModelReplicator* record = cModelReplicator::Find("BoneStatic");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetName(), "BoneStatic");
    EXPECT_EQ(record->GetId(), 0x531A);
    EXPECT_EQ(cModelReplicator::Find("bonestatic"), nullptr);
    EXPECT_EQ(cModelReplicator::Find("NoSuchClass"), nullptr);
    // Lookup by id must give the very record that lookup by name gave.
    EXPECT_EQ(cModelReplicator::Find(uint16_t{0x531A}), record);
}

// Lookup by name goes through the id: the first record with that id is taken, and a different name
// there means not found. The search doesn't go on to later records with the same id.
TEST_F(ModelReplicatorTree, ANameSharingAnIdWithAnEarlierRecordIsNotFound)
{
    const std::string collider = NameWithIdOf("BoneStatic");
    EXPECT_EQ(cModelReplicator::Find(collider.c_str()), nullptr);
    // Even once a later record carries both the id and the name.
    Add(collider.c_str(), nullptr);
    EXPECT_EQ(cModelReplicator::Find(collider.c_str()), nullptr);
    // By id alone, the earlier record answers for the colliding name.
    EXPECT_STREQ(cModelReplicator::Find(ModelClassId(collider.c_str()))->GetName(), "BoneStatic");
}

TEST_F(ModelReplicatorTree, IsKindOfWalksTheParents)
{
    // A record is a kind of itself and of its ancestors, not of its children or siblings.
    // "BoneLightVisualSun" reaches "BoneStatic" through three parent links, while "Mesh" has no
    // parent to follow.
    const struct
    {
        const char* record;
        const char* kind;
        int expected;
    } cases[] = {
        {"BoneLightVisualSun", "BoneStatic", 1},
        {"ModelMesh", "BoneStatic", 1},
        {"BoneStatic", "BoneStatic", 1},
        {"Mesh", "BoneStatic", 0},
        {"BoneStatic", "Bone", 0},
        {"BoneLightVisualSun", "bone", 0},
        {"BoneLightVisualSun", "Bone", 1},
        {"ModelMesh", "Bone", 0},
    };
    for (const auto& c : cases)
    {
        const cModelReplicator* record = Own(c.record);
        // Null for "bone", which no record of the fixture is called; that row checks the form
        // taking a name and skips the one taking a record.
        const cModelReplicator* kind = Own(c.kind);
        ASSERT_NE(record, nullptr) << c.record;
        EXPECT_EQ(record->IsKindOf(c.kind), c.expected) << c.record << " / " << c.kind;
        if (kind)
        {
            EXPECT_EQ(record->IsKindOf(*kind), c.expected) << c.record << " / " << c.kind;
        }
    }
}

// The registry closes a gap by moving its last record into it, so a slot number doesn't stay with
// a record once another is removed.
TEST_F(ModelReplicatorTree, RemovingAMiddleRecordMovesTheLastIntoItsSlot)
{
    const int count = cModelReplicator::GetCount();
    int slot = 0;
    // Has no bound: it relies on the record being registered. The library's own records may come
    // first, so the slot can't be assumed.
    while (cModelReplicator::GetAt(slot) != m_records[1].get())
        ++slot;
    // Remembered before the removal, because this is the record expected in the freed slot.
    cModelReplicator* last = cModelReplicator::GetAt(count - 1);
    // The library registers its own "Bone" too: count the records of the name.
    const auto named = [](const char* name)
    {
        int records = 0;
        for (int i = 0; i < cModelReplicator::GetCount(); ++i)
            records += std::strcmp(cModelReplicator::GetAt(i)->GetName(), name) == 0;
        return records;
    };
    const int bones = named("Bone");
    // Destroys just the "Bone" record, which unregisters itself; the later entries of the vector
    // move up as pointers and their records stay where they are.
    m_records.erase(m_records.begin() + 1);
    EXPECT_EQ(cModelReplicator::GetCount(), count - 1);
    EXPECT_EQ(cModelReplicator::GetAt(slot), last);
    EXPECT_EQ(named("Bone"), bones - 1);
    EXPECT_NE(cModelReplicator::Find("BoneLightVisualSun"), nullptr);
}

// A record's identity must survive assignment. Were the parent copied, a would become its own
// parent here, since b has a as parent, and a walk up the parents would never end.
TEST(ModelReplicator, AssignmentLeavesTheRecordAsItWas)
{
    cModelReplicator a("AssignA", &CreateNothing, nullptr);
    cModelReplicator b("AssignB", &CreateNothing, &a);
    a = b;
    EXPECT_STREQ(a.GetName(), "AssignA");
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_TRUE(a != b);
}

TEST(ModelReplicator, TheIdWrittenToAByteStreamFindsTheRecordAgain)
{
    // Two bytes hold exactly one 16-bit id, as written by WriteType and read back by ReadWord.
    unsigned char buffer[2] = {};
    cDataStream out(buffer, sizeof buffer);
    MODEL_REPLICATOR(cTestLeaf).WriteType(out);
    // A second stream over the same buffer starts reading at its beginning.
    cDataStream in(buffer, sizeof buffer);
    EXPECT_EQ(cModelReplicator::Find(in.ReadWord()), &MODEL_REPLICATOR(cTestLeaf));
}

TEST(ModelReplicator, RegisteredClassesAreCreatedAndDestroyedThroughTheirRecords)
{
    // The template argument is the type wanted back, the record decides what is built: here a
    // leaf, returned as its parent type.
    cTestNode* leaf = CreateModelFromReplicator<cTestNode>(cModelReplicator::Find("TestLeaf"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(leaf->GetClassType(), "TestLeaf");
    EXPECT_TRUE(leaf->IsKindOf("TestNode"));
    EXPECT_TRUE(leaf->IsKindOf(MODEL_REPLICATOR(cTestLeaf)));
    EXPECT_EQ(leaf->m_nValue, 7);
    // The cast is valid because the record created a cTestLeaf.
    EXPECT_EQ(static_cast<cTestLeaf*>(leaf)->m_fExtra, 2.5);
    // The object's memory comes from the leaf's own free list, not from its parent's.
    EXPECT_TRUE(cTestLeaf::m_freeList.IsHeapPtr(leaf));
    const int destroyed = cTestNode::m_nDestroyed;
    // Called through the parent type. The object came from a free list, so it goes back through
    // Destroy and not through delete.
    leaf->Destroy();
    EXPECT_EQ(cTestNode::m_nDestroyed, destroyed + 1);

    cTestNode* node = CreateModelFromReplicator<cTestNode>(&cTestNode::GetReplicatorRef());
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->IsKindOf("TestLeaf"));
    node->Destroy();
}

// A record that doesn't fit the wanted type gives null and not a pointer of the wrong type, so
// callers have to check the result.
TEST(ModelReplicator, TypedCreationRefusesNullAndRecordsOfAnotherKind)
{
    EXPECT_EQ(CreateModelFromReplicator<cTestNode>(nullptr), nullptr);
    EXPECT_EQ(CreateModelFromReplicator<cTestNode>(&MODEL_REPLICATOR(cTestOther)), nullptr);
    // A parent's record is not a kind of its child.
    EXPECT_EQ(CreateModelFromReplicator<cTestLeaf>(&MODEL_REPLICATOR(cTestNode)), nullptr);
}
