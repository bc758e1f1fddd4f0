// Static models loaded in the background over the real reader and job queue: requests sharing a
// skin job and answered in order with their own makeups, answers at once, cancelling, a missing
// skin, a skin naming its definition file, and giving back models without freeing what the
// level's static models hold.
#include "model_manager_fixtures.h"

#include "quorblet/async_data_manager.h"
#include "quorblet/async_model_static.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model_def.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_skin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// These tests run a background static-model loader against real skin files and check what it
// answers. A request goes in through LoadModelStatic, and its result comes back through a static
// callback that appends to g_asyncAnswers, either inside the call or while RunQueue pumps Update.
// Answers are therefore indexed by arrival, not by request, and the user number tells which
// request each belongs to. A model in that list is still owned: it must go back through
// RemoveModelStatic exactly once, by GiveBack during a test or by TearDown for whatever is left.
struct tAsyncAnswer
{
    cModelStatic* model;
    int user;
};
std::vector<tAsyncAnswer> g_asyncAnswers;
int g_asyncBspCalls = 0;

void RecordAsyncAnswer(cModelStatic* model, void* user)
{
    // The user pointer is read when the answer arrives, so what a request passes must be a live
    // int until then; the tests pass elements of the fixture's users array.
    g_asyncAnswers.push_back({model, *static_cast<int*>(user)});
}

void CountAsyncBspCall(void*)
{
    ++g_asyncBspCalls;
}

class AsyncModelStaticTest : public test::ModelManagerTest
{
protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // The answers live in globals because the callback is a plain function, so they would leak
        // from one test into the next if not emptied here.
        g_asyncAnswers.clear();
        g_asyncBspCalls = 0;
        cAsyncDataManager::SetModelStaticLoadCallBack(RecordAsyncAnswer);
        cAsyncDataManager::SetBspLoadCallBack(CountAsyncBspCall);
        async = std::make_unique<cAsyncDataManager>();
    }
    void TearDown() override
    {
        for (const tAsyncAnswer& answer : g_asyncAnswers)
            if (answer.model)
            {
                // RemoveModelStatic takes the pointer by reference and nulls it, hence the local
                // copy of the const entry. Null answers hold nothing and are skipped.
                cModelStatic* model = answer.model;
                async->RemoveModelStatic(model);
            }
        // Once all models are back, no request record may remain. This is checked before the
        // loader is destroyed, and the loader goes before the base fixture takes its own state
        // down.
        EXPECT_EQ(async->GetAsyncModelCount(), 0);
        async.reset();
        cAsyncDataManager::SetModelStaticLoadCallBack(nullptr);
        cAsyncDataManager::SetBspLoadCallBack(nullptr);
        ModelManagerTest::TearDown();
    }

    // Updates until the queue is empty; the number of updates made.
    int RunQueue()
    {
        int updates = 0;
        // The cap ends the loop when a job never finishes, such as one that keeps retrying a
        // missing file. The 100 returned then breaks the upper bounds of 6 and 12 that tests put
        // on the count.
        while (async->IsBusy() && updates < 100)
        {
            async->Update();
            ++updates;
        }
        return updates;
    }
    // Takes the answer out so that TearDown does not give it back again.
    void GiveBack(size_t answer)
    {
        cModelStatic* model = g_asyncAnswers[answer].model;
        // The loader clears the caller's pointer as it takes the model back, which the next line
        // checks.
        async->RemoveModelStatic(model);
        EXPECT_EQ(model, nullptr);
        g_asyncAnswers[answer].model = nullptr;
    }

    std::unique_ptr<cAsyncDataManager> async;
    // Each element holds its own index, so an answer's user value names the request that passed
    // &users[i].
    int users[4] = {0, 1, 2, 3};
};

TEST_F(AsyncModelStaticTest, RequestsOfOneSkinShareAJobAndAreAnsweredInOrderWithTheirMakeups)
{
    void* job = async->LoadModelStatic("./hero.skin", 0, &users[0]);
    EXPECT_NE(job, nullptr);
    EXPECT_EQ(async->LoadModelStatic("./hero.skin$Red", 0, &users[1]), nullptr) << "the job is shared";
    EXPECT_TRUE(g_asyncAnswers.empty());
    // Two requests with different makeups count as one, since the record belongs to the skin and
    // not to the makeup.
    EXPECT_EQ(async->GetAsyncModelCount(), 1);
    EXPECT_GE(RunQueue(), 3) << "the job starts, reads, then looks the skin up";
    ASSERT_EQ(g_asyncAnswers.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(g_asyncAnswers[i].model, nullptr);
        EXPECT_EQ(g_asyncAnswers[i].user, i);
        // Both models report the plain skin's name, without the makeup suffix, so only GetMakeup
        // tells them apart.
        EXPECT_STREQ(g_asyncAnswers[i].model->GetName(), manager->FindModelSkin("./hero.skin")->GetName());
    }
    EXPECT_STREQ(g_asyncAnswers[0].model->GetMakeup()->GetName(), "Default");
    EXPECT_STREQ(g_asyncAnswers[1].model->GetMakeup()->GetName(), "Red");

    GiveBack(0);
    EXPECT_NE(manager->FindModelSkin("./hero.skin"), nullptr) << "one request still holds it";
    GiveBack(1);
    EXPECT_EQ(manager->FindModelSkin("./hero.skin"), nullptr) << "the last one gave the skin back";
    EXPECT_EQ(async->GetAsyncModelCount(), 0);
}

TEST_F(AsyncModelStaticTest, AnAnswerAtOnceIsNotRepeatedWhenTheQueuedJobEnds)
{
    EXPECT_NE(async->LoadModelStatic("./hero.skin", 0, &users[0]), nullptr);
    // With 1 as the second argument the answer comes inside the call, even though a job for the
    // same skin is already queued. The null result means that no new job was made, not that the
    // load failed.
    EXPECT_EQ(async->LoadModelStatic("./hero.skin", 1, &users[1]), nullptr);
    ASSERT_EQ(g_asyncAnswers.size(), 1u) << "answered before returning";
    EXPECT_EQ(g_asyncAnswers[0].user, 1);
    ASSERT_NE(g_asyncAnswers[0].model, nullptr);
    RunQueue();
    // One answer before the queue ran and one after: a job that also answered users[1] again would
    // make it three.
    ASSERT_EQ(g_asyncAnswers.size(), 2u);
    EXPECT_EQ(g_asyncAnswers[1].user, 0);

    // A skin already held is answered at once, queued or not.
    EXPECT_EQ(async->LoadModelStatic("./hero.skin", 0, &users[2]), nullptr);
    ASSERT_EQ(g_asyncAnswers.size(), 3u);
    EXPECT_NE(g_asyncAnswers[2].model, nullptr);
    EXPECT_FALSE(async->IsBusy());
}

TEST_F(AsyncModelStaticTest, GivingBackAnAnsweredRequestKeepsTheRecordForOneStillWaiting)
{
    EXPECT_NE(async->LoadModelStatic("./hero.skin", 0, &users[0]), nullptr);
    EXPECT_EQ(async->LoadModelStatic("./hero.skin", 1, &users[1]), nullptr);
    ASSERT_EQ(g_asyncAnswers.size(), 1u);
    // Answer 0 belongs to users[1], who was served at once; users[0] is still waiting on the
    // queued job. Dropping the record here would leave that job with nobody to answer.
    GiveBack(0);
    EXPECT_EQ(async->GetAsyncModelCount(), 1) << "the waiting request keeps the record";
    RunQueue();
    ASSERT_EQ(g_asyncAnswers.size(), 2u);
    GiveBack(1);
    EXPECT_EQ(async->GetAsyncModelCount(), 0);
}

TEST_F(AsyncModelStaticTest, CancellingTheJobFailsEveryWaitingRequest)
{
    void* job = async->LoadModelStatic("./hero.skin", 0, &users[0]);
    async->LoadModelStatic("./hero.skin$Red", 0, &users[1]);
    async->Update(); // the job has started
    // The handle came from the first request, but cancelling it also fails the second, which was
    // given none. Both answers arrive inside this call, as no Update follows it.
    async->CancelAsync(job);
    ASSERT_EQ(g_asyncAnswers.size(), 2u);
    EXPECT_EQ(g_asyncAnswers[0].model, nullptr);
    EXPECT_EQ(g_asyncAnswers[1].model, nullptr);
    EXPECT_EQ(g_asyncAnswers[1].user, 1);
    EXPECT_FALSE(async->IsBusy());
    // Nothing was given back, so a failed request must release its record by itself.
    EXPECT_EQ(async->GetAsyncModelCount(), 0);
}

TEST_F(AsyncModelStaticTest, BadNamesAndMissingSkinsAreAnsweredWithNull)
{
    // A null name, an empty one and one without the leading "./" are each answered within the call
    // although 0 asks for a queued load. With the missing skin below that makes four answers.
    for (const char* name : {static_cast<const char*>(nullptr), "", "hero.skin"})
        EXPECT_EQ(async->LoadModelStatic(name, 0, &users[0]), nullptr);
    EXPECT_EQ(async->LoadModelStatic("./nobody.skin", 1, &users[1]), nullptr);
    ASSERT_EQ(g_asyncAnswers.size(), 4u);
    for (const tAsyncAnswer& answer : g_asyncAnswers)
        EXPECT_EQ(answer.model, nullptr);

    // The buffer is handed to a queued job, so it has to stay in scope until RunQueue returns.
    char block[16];
    // The name is well formed, so a job is queued and the missing file shows only when that job
    // runs.
    EXPECT_NE(async->LoadModelStatic("./nobody.skin", 0, &users[2]), nullptr);
    EXPECT_NE(async->BspLoad("./hero.model", 0, block, 0, sizeof block, nullptr), nullptr);
    EXPECT_LE(RunQueue(), 6);
    ASSERT_EQ(g_asyncAnswers.size(), 5u);
    EXPECT_EQ(g_asyncAnswers[4].model, nullptr);
    EXPECT_EQ(g_asyncAnswers[4].user, 2);
    EXPECT_EQ(g_asyncBspCalls, 1) << "the level block queued after it still runs";
}

// The skin's bones are checked against its definition: a skin naming its definition file is
// read again once that file is in, and loads like one carrying its definition.
TEST_F(AsyncModelStaticTest, ASkinNamingItsDefinitionFileLoadsAfterTheDefinition)
{
    const test::LogCapture log;
    EXPECT_NE(async->LoadModelStatic("./hero_ref.skin", 0, &users[0]), nullptr);
    RunQueue();
    // The first read happens before the definition is there to check bones against, and that must
    // not be reported as a damaged skin.
    EXPECT_EQ(log.Text().find("damaged"), std::string::npos) << log.Text();
    ASSERT_EQ(g_asyncAnswers.size(), 1u);
    ASSERT_NE(g_asyncAnswers[0].model, nullptr);
    const cModelDef* def = g_asyncAnswers[0].model->GetSkin()->GetModelDef();
    ASSERT_NE(def->GetBoneSkel(), nullptr);
    EXPECT_GT(def->GetBoneSkel()->GetBoneCount(), 0u);
    tAABB box;
    g_asyncAnswers[0].model->GetAABB(box);
    EXPECT_LT(box.min.y, box.max.y);

    // Its definition missing, the skin is read again once, then answered with null.
    std::filesystem::create_directories(dir.File("sub"));
    // Only the skin is copied, so no definition lies beside it. The one already loaded from the
    // parent folder must not be used in its place.
    std::filesystem::copy_file(dir.File("hero_ref.skin"), dir.File("sub/hero_ref.skin"));
    EXPECT_NE(async->LoadModelStatic("./sub/hero_ref.skin", 0, &users[1]), nullptr);
    EXPECT_LE(RunQueue(), 12);
    ASSERT_EQ(g_asyncAnswers.size(), 2u);
    EXPECT_EQ(g_asyncAnswers[1].model, nullptr);
    // The failed load must not leave an entry for the definition behind.
    EXPECT_EQ(manager->FindModelDef("./sub/hero.model"), nullptr);
}

TEST_F(AsyncModelStaticTest, GivingBackKeepsTheDefinitionWhileALevelModelHoldsOneOfItsSkins)
{
    manager->SetStaticModelCount(1);
    cModelStatic* level = manager->GetModelStatic("./hero_ref.skin", 0, nullptr);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(async->LoadModelStatic("./hero.skin", 1, &users[0]), nullptr);
    ASSERT_EQ(g_asyncAnswers.size(), 1u);
    ASSERT_NE(g_asyncAnswers[0].model, nullptr);
    // The case depends on this: two different skins share one definition object, so releasing one
    // skin could free what the other uses.
    ASSERT_EQ(level->GetSkin()->GetModelDef(), g_asyncAnswers[0].model->GetSkin()->GetModelDef());
    GiveBack(0);
    EXPECT_NE(manager->FindModelSkin("./hero_ref.skin"), nullptr);
    tAABB box;
    // The box is read after the release to show that the level's model is still usable.
    level->GetAABB(box);
    EXPECT_LT(box.min.y, box.max.y);
    // This model came from the manager and is not among the answers, so TearDown would not return
    // it.
    manager->RemoveModel(level, 0);
}
} // namespace
