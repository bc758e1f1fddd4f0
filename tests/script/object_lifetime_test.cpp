// Lifetimes at the seams of the object model: stale handles under heavy churn, destroyed
// containers, refused stack positions and the module that owns a class.
#include "script_test_classes.h"

#include "quorblet/script_address.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"

namespace test
{
namespace
{
// More create/destroy cycles than one slot has generations.
constexpr int kChurn = 5000;

using ObjectLifetime = ScriptWorld;

TEST_F(ObjectLifetime, StaleHandlesStayNullThroughMoreReusesThanASlotHasGenerations)
{
    // One stale handle of each kind is prepared: an object, the owner kept inside child, a string
    // and a class manager record. Deleting the owner leaves child alive, so the test deletes it at
    // the end.
    auto* owner = new cScrContainer;
    auto* child = new cScrContainer;
    owner->AddElement(child);
    const tScrHandle objectHandle = owner->GetHandle();
    delete owner;
    const tScrHandle text = cScrStrings::Store("gone");
    cScrStrings::Release(text);
    ASSERT_EQ(Make("cTestLamp"), 0);
    const tScrRecordHandle record = g_pClassManager->GetRecordHandle(0);
    ASSERT_EQ(g_pClassManager->RemoveObject(0), 1);

    int revived = 0;
    // Each round makes and destroys one entry of every kind, so freed slots are reused until their
    // generations have run through. A stale handle that matched a newer entry would raise the
    // count.
    for (int i = 0; i < kChurn; ++i)
    {
        delete new cBaseClass;
        cScrStrings::Release(cScrStrings::Store("churn"));
        g_pClassManager->RemoveObject(Make("cTestLamp"));
        revived += cBaseClass::FromHandle(objectHandle) != nullptr;
        revived += child->GetOwner() != nullptr;
        revived += cScrStrings::Get(text) != nullptr;
        revived += g_pClassManager->GetObjectByHandle(record) != nullptr;
    }
    // One check covers 5000 rounds of four lookups, and any single revival makes it fail.
    EXPECT_EQ(revived, 0);
    EXPECT_EQ(cScrStrings::GetLiveCount(), 0);
    EXPECT_EQ(Make("cTestLamp"), 0) << "a record slot is reused for as long as the game runs";
    delete child;
}

TEST_F(ObjectLifetime, ADestroyedContainerLeavesItsOwnerAndTheContainerList)
{
    cScrContainer* globals = g_pClassManager->GetGlobals();
    globals->CreateAndAdd("cScrContainer", "north");
    globals->CreateAndAdd("cScrContainer", "south");
    // The container is deleted directly, not through its owner, so its destruction has to take it
    // out of globals. "south" must stay findable.
    delete static_cast<cScrContainer*>(globals->GetElement("north"));
    EXPECT_EQ(globals->GetElement("north"), nullptr);
    ASSERT_NE(globals->GetElement("south"), nullptr);

    g_pClassManager->RemoveAllContainers();
    EXPECT_EQ(globals->GetElement("south"), nullptr);
    EXPECT_EQ(globals->First(), 0);
    // The container list holds nothing that a second removal could reach.
    g_pClassManager->RemoveAllContainers();
}

TEST_F(ObjectLifetime, PositionsBeyondTheStackLimitAreRefusedAsOverflows)
{
    cState* state = cState::Create(0, 256, 256, 4, 1);
    // The error marks are static and outlive a state, so they are cleared here for the check below
    // and again at the end for later tests.
    cVMStack::ResetErrors();
    // The first refused index is one below kVMStackMaxWords, and the check further down shows that
    // the index before it still has an address.
    for (int index : {kVMStackMaxWords - 1, kVMStackMaxWords, 1 << 22, 0x7FFFFFFF})
        EXPECT_TRUE(cVMStackAcc::AtIndex(state->m_data, index).IsNull()) << index;
    // Frame words of a broken call stack: beyond the attached words, another context's, no address.
    const tScrAddress own = state->GetFramePosWord();
    cState* other = cState::Create(0, 256, 256, 4, 1);
    for (uint32_t word :
         {ScrAddressAdvance(own, state->m_data->GetCapacity()), ScrStackAddress(other, 0), 0x00400001u})
    {
        // A refused word leaves the frame position null. Restoring a valid one first makes sure
        // that each null comes from the word under test and not from the round before.
        state->SetFramePosWord(own);
        state->SetFramePosWord(word);
        EXPECT_TRUE(state->m_framePos.IsNull()) << std::hex << word;
    }
    cState::Destroy(other);
    // Several positions were refused but the value is 1, so it marks that an overflow happened and
    // doesn't count them.
    EXPECT_EQ(cVMStack::m_stackOvf, 1);
    EXPECT_NE(cVMStackAcc::AtIndex(state->m_data, kVMStackMaxWords - 2).Address(), nullptr)
        << "the last word below the limit is still there";
    cState::Destroy(state);
    cVMStack::ResetErrors();
}

TEST_F(ObjectLifetime, AClassBelongsToTheModuleThatRegisteredIt)
{
    // The module id follows the place of registration, not the base class: cTestLamp derives from
    // cBaseClass and still has a different id, while cTestCrate shares that of cTestLamp.
    EXPECT_EQ(cScrContainer::m_replicator.moduleID, cBaseClass::m_replicator.moduleID);
    EXPECT_NE(cTestLamp::m_replicator.moduleID, cScrContainer::m_replicator.moduleID)
        << "the test program is a module of its own";
    EXPECT_EQ(cTestCrate::m_replicator.moduleID, cTestLamp::m_replicator.moduleID);
}
} // namespace
} // namespace test
