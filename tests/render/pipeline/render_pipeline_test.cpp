// Pipelines and their registries: registration at load and look-ups, instancing by name with the
// device's extension, sharing and release, the device-reset block, and the refusals.
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interface.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader_function.h"
#include "render/recording_render.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Shared by all the test classes, so a test that reads it has to set it to 0 first.
int g_luaRegistrations = 0;

// A pipeline class of the tests: registered under its name, saving four bytes of device data.
template <int Tag> class cTestPipeline : public cRenderPipeline
{
public:
    static const char* Name()
    {
        // Built on the first call, so it is ready even while the replicators below are constructed
        // at load. Being static, it keeps the returned pointer valid for the whole run, and each
        // Tag has a string of its own.
        static const std::string name = "TestPipeline" + std::to_string(Tag);
        return name.c_str();
    }
    static void* Instance() { return new cTestPipeline; }
    static void RegisterLua(lua_State*) { ++g_luaRegistrations; }

    const char* GetName() override { return Name(); }
    // Must match the four bytes that Precache and Restore copy, as the manager adds up these sizes
    // to lay out its block.
    unsigned GetPrecacheSize() override { return 4; }
    void Precache(unsigned char* block) override { std::memcpy(block, &saved, 4); }
    void Restore(unsigned char* block) override { std::memcpy(&restored, block, 4); }
    void DestroyPlatformData() override { ++destroyed; }

    // Differs per class (1001, 1002), so data restored to the wrong instance shows. Restore writes
    // to a separate field, which stays 0 until it has run.
    int saved = 1000 + Tag;
    int restored = 0;
    int destroyed = 0;
};

// Constructing these at namespace scope registers them before any test runs. The first one alone
// brings a Lua function; the last has no instancing function and is found among the streams, not
// the pipelines.
cRenderPipelineReplicator g_testA(cTestPipeline<1>::Name(), &cTestPipeline<1>::Instance,
                                  &cTestPipeline<1>::RegisterLua);
cRenderPipelineReplicator g_testB(cTestPipeline<2>::Name(), &cTestPipeline<2>::Instance, nullptr);
cRenderPipelineReplicator g_testC(cTestPipeline<3>::Name(), &cTestPipeline<3>::Instance, nullptr);
cRenderPipelineReplicator g_testStream("TestRSDRigid", nullptr);

// Exposes the protected list operations.
class cOpenManager : public cRenderPipelineManager
{
public:
    using cRenderPipelineManager::Add;
    using cRenderPipelineManager::Remove;
};

TEST(RenderPipelineRegistry, GenericPipelineIsRegisteredAtLoad)
{
    cRenderPipelineReplicator* generic = cRenderPipelineReplicator::FindPipelineReplicator("GenericPipeline");
    // Compares addresses: the look-up must give the class's own static record, not a copy.
    ASSERT_EQ(generic, &cRenderPipeline::m_Replicator);
    EXPECT_EQ(cRenderPipelineReplicator::GetPipelineReplicator(0), generic); // the core registers first
    EXPECT_NE(generic->GetLuaRegistrationFunction(), nullptr);
    EXPECT_EQ(cRenderPipelineReplicator::FindPipelineReplicator("genericpipeline"), nullptr);
    EXPECT_EQ(cRenderPipelineReplicator::FindPipelineReplicator(nullptr), nullptr);
    EXPECT_EQ(cRenderPipelineReplicator::FindStreamReplicator("TestRSDRigid"), &g_testStream);
    EXPECT_EQ(cRenderPipelineReplicator::FindStreamReplicator("testrsdrigid"), nullptr);
    EXPECT_EQ(cRenderPipelineReplicator::FindPipelineReplicator("TestRSDRigid"), nullptr);
    // The registry holds at most 64 records, so this index is past the end however many are
    // registered.
    EXPECT_EQ(cRenderPipelineReplicator::GetPipelineReplicator(64), nullptr);
    const cRenderPipelineReplicator empty;
    EXPECT_EQ(empty.GetName(), nullptr);
}

TEST(RenderPipelineRegistryDeathTest, ASixtyFifthRecordIsFatal)
{
    // Records registered at load already take some places, so adding 64 more must hit the limit
    // before the loop ends. Output is sent to stderr because that is the stream a death test
    // matches its message against.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            static cRenderPipelineReplicator records[64];
            for (cRenderPipelineReplicator& record : records)
            {
                // The name is set before the record is added, since the fatal message quotes it.
                record.SetName("Filler");
                cRenderPipelineReplicator::AddPipelineReplicator(&record);
            }
        },
        ::testing::ExitedWithCode(255), "Too many pipeline replicators 64. Limit reached at Filler");
}

class RenderPipelineManager : public ::testing::Test
{
protected:
    // Tests point the global at a device on their own stack, which is gone by now. Clearing it
    // keeps the dead device from the next test and from the manager's destructor, which runs after
    // this.
    void TearDown() override { render = nullptr; }

    cOpenManager manager;
};

TEST_F(RenderPipelineManager, InstancesAreSharedByName)
{
    cRenderPipeline* generic = manager.InstancePipeline("GenericPipeline", nullptr);
    ASSERT_NE(generic, nullptr);
    EXPECT_STREQ(generic->GetName(), "GenericPipeline");
    cRenderPipeline* again = manager.InstancePipeline("Generic", "Pipeline"); // name plus extension
    EXPECT_EQ(again, generic);
    EXPECT_EQ(generic->GetRef(), 2);
    EXPECT_EQ(manager.GetNumInstances(), 1);
    // The pointer is passed by reference and is cleared only when the last reference goes: the
    // count drops from 2 to 1 here, then to 0 on the second call.
    manager.DeletePipeline(again);
    EXPECT_EQ(again, generic); // still held elsewhere
    manager.DeletePipeline(again);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(manager.GetNumInstances(), 0);
}

TEST_F(RenderPipelineManager, UnregisteredAndOverlongNamesAreRefused)
{
    test::LogCapture log;
    EXPECT_EQ(manager.InstancePipeline("NoSuch", "DX"), nullptr); // neither registered nor stood in for
    EXPECT_NE(log.Text().find("Pipeline class is not registered 'NoSuchDX'"), std::string::npos);
    test::cRecordingRender device; // extension "REC"
    render = &device;
    // Without a second argument the extension comes from the current device, so the global has to
    // be set first.
    EXPECT_EQ(manager.InstancePipeline("GenericPipeline"), nullptr);
    EXPECT_NE(log.Text().find("'GenericPipelineREC'"), std::string::npos);
    // 125 characters, so that two more reach exactly 127 and three more reach 128.
    const std::string longName(127 - 2, 'x');
    EXPECT_EQ(manager.InstancePipeline((longName + "yy").c_str(), nullptr), nullptr); // 127: looked up
    EXPECT_NE(log.Text().find("not registered '" + longName + "yy'"), std::string::npos);
    EXPECT_EQ(manager.InstancePipeline(longName.c_str(), "DX+"), nullptr); // 128: refused
    EXPECT_NE(log.Text().find("longer than 127 characters"), std::string::npos);
    EXPECT_EQ(manager.GetNumInstances(), 0);
}

TEST_F(RenderPipelineManager, StandInsServeInterfaceNamesTheDeviceLacks)
{
    cRenderPipeline* prelit = manager.InstancePipeline("Prelit", "DX");
    ASSERT_NE(prelit, nullptr);
    EXPECT_STREQ(prelit->GetName(), "Prelit");
    ASSERT_NE(prelit->GetPipelineInterface(), nullptr);
    EXPECT_EQ(prelit->GetPipelineInterface()->GetScriptStateIndex("mapping_src"), 10);
    EXPECT_EQ(manager.InstancePipeline("Prelit", "NULL"), prelit); // one instance per name
    EXPECT_EQ(prelit->GetRef(), 2);
    EXPECT_EQ(manager.InstancePipeline("prelit", "DX"), nullptr); // names match exactly
    for (const char* name : {"Lit", "Spec", "PrelitDP", "LitDP", "ParticleTank"})
    {
        cRenderPipeline* pipeline = manager.InstancePipeline(name, "DX");
        ASSERT_NE(pipeline, nullptr) << name;
        EXPECT_STREQ(pipeline->GetPipelineInterface()->GetReplicator()->name, name);
        // The generic geometry is always among the classes it draws.
        EXPECT_EQ(pipeline->GetSupportedStreamDataType(0),
                  cRenderPipelineReplicator::FindStreamReplicator("RSDGeometry"));
        manager.DeletePipeline(pipeline);
    }
    // Deleted twice, once for each successful request above.
    manager.DeletePipeline(prelit);
    manager.DeletePipeline(prelit);
    EXPECT_EQ(manager.GetNumInstances(), 0);
}

TEST_F(RenderPipelineManager, DeletingMovesTheLastInstanceIntoTheGap)
{
    // The instances start at 0, 1 and 2. Deleting the first moves the third to 0 and leaves the
    // second at 1, so an index is not stable across a deletion.
    cRenderPipeline* a = manager.InstancePipeline(cTestPipeline<1>::Name(), nullptr);
    cRenderPipeline* b = manager.InstancePipeline(cTestPipeline<2>::Name(), nullptr);
    cRenderPipeline* c = manager.InstancePipeline(cTestPipeline<3>::Name(), nullptr);
    manager.DeletePipeline(a);
    EXPECT_EQ(manager.GetIndex(c), 0);
    EXPECT_EQ(manager.GetIndex(b), 1);
    EXPECT_EQ(manager.GetIndex(cTestPipeline<3>::Name()), 0);
    EXPECT_EQ(manager.IsManaged(cTestPipeline<1>::Name()), 0);
    EXPECT_EQ(manager.GetInstance(2), nullptr);
    manager.DeletePipeline(b);
    manager.DeletePipeline(c);
}

TEST_F(RenderPipelineManager, UnmanagedPipelinesAreLoggedAndLeftAlone)
{
    cRenderPipeline* mine = manager.InstancePipeline(cTestPipeline<1>::Name(), nullptr);
    cOpenManager other;
    test::LogCapture log;
    // DeletePipeline may clear the pointer it is given, so a copy is passed and the original stays
    // usable for comparison.
    cRenderPipeline* alias = mine;
    other.DeletePipeline(alias);
    EXPECT_EQ(alias, mine);
    EXPECT_EQ(mine->GetRef(), 1);
    EXPECT_NE(log.Text().find("Pipeline instance 'TestPipeline1'"), std::string::npos);
    EXPECT_NE(log.Text().find("is not managed"), std::string::npos);
    // Adding the same instance again is logged and must not give it a second entry.
    manager.Add(mine);
    EXPECT_EQ(manager.GetNumInstances(), 1);
    // The search text has to keep the spelling that the log message uses.
    EXPECT_NE(log.Text().find("is allready managed"), std::string::npos);
    // Removing from a manager that does not hold the pipeline must leave the real owner's list
    // intact, or the deletion below would fail.
    other.Remove(mine);
    manager.DeletePipeline(mine);
}

TEST_F(RenderPipelineManager, DeviceResetBlockHoldsEachInstancesData)
{
    // Even with no instances the block has four bytes for the count. The 0xFF filler proves that
    // the zero count is really written.
    EXPECT_EQ(manager.GetPrecacheSize(), 4u);
    unsigned char empty[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    manager.Precache(empty);
    EXPECT_EQ(empty[0] + empty[1] + empty[2] + empty[3], 0);

    auto* a = static_cast<cTestPipeline<1>*>(manager.InstancePipeline(cTestPipeline<1>::Name(), nullptr));
    auto* b = static_cast<cTestPipeline<2>*>(manager.InstancePipeline(cTestPipeline<2>::Name(), nullptr));
    // Four bytes for the count and four for each of the two instances.
    ASSERT_EQ(manager.GetPrecacheSize(), 12u);
    std::vector<unsigned char> block(manager.GetPrecacheSize());
    manager.Precache(block.data());
    manager.DestroyPlatformData();
    EXPECT_EQ(a->destroyed + b->destroyed, 2);
    manager.Restore(block.data());
    EXPECT_EQ(a->restored, 1001);
    EXPECT_EQ(b->restored, 1002);

    // The count stands first in the block. Here it says 5 while two instances exist, so Restore
    // leaves the instances untouched.
    const int count = 5; // a block written by other instances is not read
    std::memcpy(block.data(), &count, 4);
    a->restored = 0;
    manager.Restore(block.data());
    EXPECT_EQ(a->restored, 0);
    // DeletePipeline takes a reference to a base-class pointer, which a pointer to the derived
    // class cannot bind to.
    cRenderPipeline* pa = a;
    cRenderPipeline* pb = b;
    manager.DeletePipeline(pa);
    manager.DeletePipeline(pb);
}

TEST_F(RenderPipelineManager, ClassesAndTheirScriptFunctions)
{
    EXPECT_EQ(manager.GetClass("GenericPipeline"), &cRenderPipeline::m_Replicator);
    EXPECT_EQ(manager.GetClass(0), &cRenderPipeline::m_Replicator);
    EXPECT_EQ(manager.IsClassRegisted("TestPipeline2"), 1);
    EXPECT_EQ(manager.IsClassRegisted("NoSuchPipelineDX"), 0);
    EXPECT_EQ(manager.GetNumClasses(), cRenderPipelineReplicator::GetNumPipelineReplicators());
    g_luaRegistrations = 0;
    // Replicators with a null function have to be skipped. The generic pipeline has a function
    // too, but it does not touch this counter, so the total is 1.
    manager.RegisterClassesLuaInterface(nullptr);
    EXPECT_EQ(g_luaRegistrations, 1);
}

TEST(RenderPipelineManagerTeardown, RemainingPipelinesAreLoggedAndDeleted)
{
    // Declared outside the inner block so that it is still capturing when the manager's destructor
    // writes its message.
    test::LogCapture log;
    {
        cRenderPipelineManager manager;
        manager.InstancePipeline("GenericPipeline", nullptr);
    }
    EXPECT_NE(log.Text().find("Not all the pipelines were freed"), std::string::npos);
}

TEST(RenderPipeline, ProcessSwitchesTheDevice)
{
    test::cRecordingRender device;
    // There is no fixture here to reset the global, so the test clears it itself at the end.
    render = &device;
    cRenderPipelineManager manager;
    cRenderPipeline* generic = manager.InstancePipeline("GenericPipeline", nullptr);
    generic->Process(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.GetPipeline(), generic);
    EXPECT_EQ(generic->GetPipelineInterface(), nullptr);
    EXPECT_EQ(generic->GetNumSupportedStreamDataType(), 0);
    EXPECT_EQ(generic->GetSupportedStreamDataType(0), nullptr);
    // The device lets go of the pipeline before it is deleted, so it never holds a dangling
    // pointer.
    device.SetPipeline(nullptr);
    render = nullptr;
    manager.DeletePipeline(generic);
}

TEST(RenderGeometryPipeline, BoneMaskBits)
{
    // Bits 0 and 31 are set in the first word and bit 2 in the second. Bone 34 is word 34 / 32 =
    // 1, bit 34 % 32 = 2, so it is visible; bone 33 is bit 1 and is not. A visible bone gives a
    // non-zero value, not necessarily 1.
    const unsigned mask[2] = {0x80000001u, 0x4u};
    EXPECT_NE(cRenderGeometryPipeline::IsBoneVisible(0, mask), 0u);
    EXPECT_EQ(cRenderGeometryPipeline::IsBoneVisible(1, mask), 0u);
    EXPECT_NE(cRenderGeometryPipeline::IsBoneVisible(31, mask), 0u);
    EXPECT_NE(cRenderGeometryPipeline::IsBoneVisible(34, mask), 0u);
    EXPECT_EQ(cRenderGeometryPipeline::IsBoneVisible(33, mask), 0u);
}
} // namespace
