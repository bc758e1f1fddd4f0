// Object table of the class manager: creation, index order, slot reuse, names and removal.
#include "script_test_classes.h"

#include "quorblet/script_state.h"
#include "support/test_support.h"

namespace test
{
namespace
{
using ClassManager = ScriptWorld;

// The tests create, remove and look up objects through g_pClassManager and check which slot each
// one gets. Make returns the new object's index, or -1 when creation fails. The test classes
// append to g_calls as they run, U and the index for an update, D and the index for a draw, so one
// string shows both which objects a pass reached and in what order. It keeps growing until a test
// clears it.
TEST_F(ClassManager, ObjectsRunInIndexOrderAndFreedSlotsAreReusedSmallestFirst)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Make("cTestLamp"), i);
    // The removal order matters: reusing the latest freed slot would give 2 next and the earliest
    // would give 3, so getting 1 proves the smallest is taken.
    for (int index : {3, 1, 2})
        EXPECT_EQ(g_pClassManager->RemoveObject(index), 1);
    g_pClassManager->UpdateAll(0.1f);
    g_pClassManager->DrawAll();
    EXPECT_EQ(g_calls, "U0 U4 D0 D4 ");

    EXPECT_EQ(Make("cTestCrate"), 1);
    EXPECT_EQ(Make("cTestLamp"), 2);
    g_calls.clear();
    g_pClassManager->UpdateAll(0.1f);
    g_pClassManager->DrawOne(2);
    g_pClassManager->UpdateOne(3, 0.1f);
    // UpdateOne(3) leaves no entry, because slot 3 is still empty.
    EXPECT_EQ(g_calls, "U0 U1 U2 U4 D2 ");
    // Object 0 was updated by both UpdateAll calls, 0.1 each.
    EXPECT_FLOAT_EQ(g_pClassManager->TakeObject(g_pClassManager->GetObjectA(0))->GetLifeTime(), 0.2f);

    cObjRecord* record = g_pClassManager->GetObjectA(1);
    EXPECT_EQ(*record->ObjectWord(2), 1u);
    EXPECT_EQ(*record->ObjectWord(0), record->GetObject()->GetHandle());
    EXPECT_EQ(record->GetObject()->GetObjID(), 1);
    EXPECT_EQ(record->GetObject()->GetClassID(), cTestCrate::m_replicator.index);
    // The size is counted in 4-byte words.
    EXPECT_EQ(record->m_baseTop, static_cast<int>(sizeof(cTestCrate)) / 4);
}

TEST_F(ClassManager, RemovingAnObjectTwiceNeverLetsTwoObjectsShareASlot)
{
    for (int i = 0; i < 3; ++i)
        Make("cTestLamp");
    const tScrRecordHandle handle = g_pClassManager->GetRecordHandle(1);
    EXPECT_EQ(g_pClassManager->GetObjectByHandle(handle), g_pClassManager->GetObjectA(1));
    EXPECT_EQ(g_pClassManager->RemoveObject(1), 1);
    // Were slot 1 freed a second time, the two Make calls below would both get it; instead they
    // return 1 and 3.
    EXPECT_EQ(g_pClassManager->RemoveObject(1), 0);
    EXPECT_EQ(g_pClassManager->RemoveObject(-1), 0);
    EXPECT_EQ(g_pClassManager->RemoveObject(3), 0);
    EXPECT_EQ(Make("cTestLamp"), 1);
    EXPECT_EQ(Make("cTestLamp"), 3);
    EXPECT_EQ(g_pClassManager->GetObjectByHandle(handle), nullptr) << "the old record's handle is stale";
}

TEST_F(ClassManager, ARecordWithoutItsObjectIsLeftOutWithoutEndingThePass)
{
    for (int i = 0; i < 4; ++i)
        Make("cTestLamp");
    // Record 1 loses both its engine object and its object position; record 2's object is gone.
    cObjRecord* broken = g_pClassManager->GetObjectA(1);
    // Fetched before the handle is cleared, since the record cannot lead to its object afterwards.
    cBaseClass* object = broken->GetObject();
    broken->m_object = kNullHandle;
    broken->m_state->m_objectPos = cVMStackAcc{};
    delete object;
    // Unlike record 1, this record still carries the handle of an object that no longer exists.
    delete g_pClassManager->GetObjectA(2)->GetObject();

    g_pClassManager->UpdateAll(0.1f);
    g_pClassManager->DrawAll();
    EXPECT_EQ(g_calls, "U0 U3 D0 D3 ");
}

TEST_F(ClassManager, CreationFailsCleanlyForUnknownAndUncreatableClasses)
{
    test::LogCapture log;
    EXPECT_EQ(Make(""), -1);
    EXPECT_EQ(Make("cNothing"), -1);
    EXPECT_EQ(cClassManager::CreateClass(99), nullptr);
    // The capture covers the two failed Make calls as well, so an exact match shows that unknown
    // names log nothing.
    EXPECT_EQ(log.Text(), "[UNKNOWN ] Class ID out of range 99\n");
    cExportInf* lamp = cTestLamp::m_replicator.exportInf;
    // Without the lowest flag bit the class cannot be created. The export record belongs to the
    // class, not to this test, so the bit is set again below.
    lamp->m_flags &= ~1;
    EXPECT_EQ(Make("cTestLamp"), -1);
    lamp->m_flags |= 1;
    EXPECT_EQ(g_pClassManager->GetObjectCount(), 0);

    // Class -1 gives a plain object that is in no slot, so the caller deletes it.
    cBaseClass* plain = cClassManager::CreateClass(-1);
    EXPECT_EQ(plain->GetClassID(), -1);
    delete plain;
}

TEST_F(ClassManager, NamesFindObjectsUntilTheyAreRemoved)
{
    Make("cTestLamp", "porch");
    Make("cTestLamp", "porch");
    Make("cTestCrate", "shed");
    // Two objects may share a name; the lookup gives the one with the lower index until it is
    // removed.
    EXPECT_EQ(g_pClassManager->GetObjectA("porch")->m_index, 0);
    EXPECT_EQ(g_pClassManager->GetObjectA("shed")->m_index, 2);
    g_pClassManager->RemoveObject(0);
    EXPECT_EQ(g_pClassManager->GetObjectA("porch")->m_index, 1);
    g_pClassManager->RemoveObject(1);
    EXPECT_EQ(g_pClassManager->GetObjectA("porch"), nullptr);
    EXPECT_EQ(g_pClassManager->GetObjectA(nullptr), nullptr);
}

TEST_F(ClassManager, AutoUpdateAndAutoRemoveFollowTheirObjects)
{
    for (int i = 0; i < 3; ++i)
        Make("cTestLamp");
    cBaseClass* first = g_pClassManager->GetObjectA(0)->GetObject();
    cBaseClass* last = g_pClassManager->GetObjectA(2)->GetObject();
    last->SetAutoUpdate(1);
    first->SetAutoUpdate(1);
    // Registered twice on purpose: the object must still be updated once per pass, and order
    // follows registration, not index.
    last->SetAutoUpdate(1);
    g_pClassManager->Update(0.1f);
    EXPECT_EQ(g_calls, "U2 U0 ");

    first->SetAutoRemove(1);
    g_pClassManager->RemoveVolatile();
    EXPECT_EQ(g_pClassManager->GetObjectA(0), nullptr);
    g_calls.clear();
    g_pClassManager->Update(0.1f);
    EXPECT_EQ(g_calls, "U2 ") << "a removed object leaves the auto-update list";
    last->SetAutoUpdate(0);
    g_calls.clear();
    g_pClassManager->Update(0.1f);
    EXPECT_EQ(g_calls, "");
}

TEST_F(ClassManager, GetInstanceFillsAReferenceWhenTheFilterMatches)
{
    Make("cTestLamp");
    Make("cTestCrate");
    uint32_t reference[3];
    // The filter is the negated class index. Object 1 is a crate and matches; object 0 below is a
    // lamp, so the reference must be overwritten with the empty form: 0, then two words with all
    // bits set.
    cClassManager::GetInstance(1, reference, -cTestCrate::m_replicator.index);
    EXPECT_EQ(reference[0], g_pClassManager->GetObjectA(1)->GetObject()->GetHandle());
    EXPECT_EQ(reference[2], 1u);
    cClassManager::GetInstance(0, reference, -cTestCrate::m_replicator.index);
    EXPECT_EQ(reference[0], 0u);
    EXPECT_EQ(reference[1], 0xFFFFFFFFu);
    EXPECT_EQ(reference[2], 0xFFFFFFFFu);
}

TEST_F(ClassManager, ContainersHoldNamedChildrenAndIterateThem)
{
    cScrContainer* globals = g_pClassManager->GetGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_STREQ(globals->GetName(), "Globals");
    EXPECT_EQ(globals->First(), 0);

    globals->CreateAndAdd("cScrContainer", "north");
    globals->CreateAndAdd("cScrContainer", "south");
    globals->CreateAndAdd("cTestLamp", "lamp"); // not a container: nothing is added
    // An empty name adds nothing either, as the iteration below ends right after south.
    globals->CreateAndAdd("cScrContainer", "");
    auto* north = static_cast<cScrContainer*>(globals->GetElement("north"));
    auto* south = static_cast<cScrContainer*>(globals->GetElement("south"));
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(north->GetOwner(), globals);
    // Iteration hands out handles as ints, with 0 for the end, and asking again past the end keeps
    // giving 0.
    EXPECT_EQ(globals->First(), static_cast<int>(north->GetHandle()));
    EXPECT_EQ(globals->Next(), static_cast<int>(south->GetHandle()));
    EXPECT_EQ(globals->Next(), 0);
    EXPECT_EQ(globals->Next(), 0);
    EXPECT_EQ(globals->Last(), static_cast<int>(south->GetHandle()));

    // This only detaches the child: north still exists and is queried below.
    globals->RemElement(north);
    EXPECT_EQ(north->GetOwner(), nullptr);
    EXPECT_EQ(globals->First(), static_cast<int>(south->GetHandle()));
    // Inherited variables count too: m_lifeTime is declared by cBaseClass. With three of them the
    // valid indices are 0 to 2, so 3 gives null.
    EXPECT_EQ(north->GetNrCoreVars(), 3);
    void* address = nullptr;
    int type = 0, count = 0;
    cClassReplicator* declaring = nullptr;
    EXPECT_STREQ(north->GetCoreVar(1, &address, type, count, &declaring), "m_lifeTime");
    EXPECT_EQ(declaring, &cBaseClass::m_replicator);
    EXPECT_EQ(north->GetCoreVar(3, &address, type, count, nullptr), nullptr);
    EXPECT_EQ(north->GetNrScrVars(), 0);
    EXPECT_EQ(north->IsBasedOnFull("cBaseClass"), 1);
}
} // namespace
} // namespace test
