// Key properties: value texts parsed (and bad ones logged, the default used), the handled keys
// of every entity, scenarios, and the class-key export.
#include "entity_fixtures.h"
#include "objphys/level_fixture.h"

#include "quorblet/bsp_model.h"
#include "quorblet/debug_system.h"
#include "quorblet/entity_keys.h"
#include "quorblet/obj_manager.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Feeds texts to the key properties and to an entity's HandleKey, then checks the parsed values
// and what reaches the entity, its model and its physics body. The mass, the scenario and the
// export mark are static members of cObjEntity, so they outlast a single entity and the tests set
// or reset them where the result depends on it.
struct tVectorCase
{
    const char* text;
    tVect3 expected;
    // True when reading the text must log the complaint about three numbers.
    bool logged;
};

TEST(EntityKeys, VectorTextsParse)
{
    const cKeyVectorProperty key("v", "vector", nullVect);
    // Missing and empty texts give the default quietly. A short text is logged but keeps what it
    // had: "1.5 -2" reads as 1.5, -2 and 0.
    const tVectorCase cases[] = {
        {"100 200 300", {100, 200, 300}, false}, {"", nullVect, false},     {nullptr, nullVect, false},
        {"1.5 -2", {1.5f, -2, 0}, true},         {"north", nullVect, true},
    };
    for (const tVectorCase& c : cases)
    {
        // A new capture for each text, so a complaint about an earlier one can't be counted again.
        test::LogCapture log;
        EXPECT_EQ(key.Read(c.text), c.expected) << (c.text ? c.text : "null");
        EXPECT_EQ(log.Text().find("three numbers") != std::string::npos, c.logged)
            << (c.text ? c.text : "null");
    }
}

TEST(EntityKeys, ScalarsStringsAndColoursParse)
{
    // The default of 7 differs from 0 to show that an empty or unreadable number reads as 0 and
    // not as the default.
    const cKeyIntProperty number("n", "int", 7);
    const cKeyFloatProperty real("f", "float", 1.0f);
    const cKeyStringProperty text("s", "string", "x");
    const cKeyColorProperty colour("c", "colour", 0);
    EXPECT_EQ(number.Read("12"), 12);
    EXPECT_EQ(number.Read(""), 0);
    EXPECT_EQ(number.Read("twelve"), 0);
    EXPECT_FLOAT_EQ(real.Read("0.25"), 0.25f);
    EXPECT_FLOAT_EQ(real.Read("x"), 0.0f);
    EXPECT_EQ(text.Read(nullptr), nullptr);
    // Null stays null, but an empty text comes back as an allocated string that the caller must
    // free.
    char* empty = text.Read("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    cDebugSystem::SafeFree(empty);
    // The first number goes into the top byte and the others follow in order. In the next check
    // 511 is 0x1FF, whose low eight bits are again 0xFF.
    EXPECT_EQ(colour.Read("255 1 2 3"), 0xFF010203u);
    EXPECT_EQ(colour.Read("511 1 2 3"), 0xFF010203u) << "the low eight bits of each";
    EXPECT_EQ(cKeyColorProperty("c", "colour", 0xFF010203u).GetPropertyData(), "{255, 1, 2, 3}");
}

TEST(EntityKeys, ChoicesPrintTheirListsAndCopiesOwnTheirs)
{
    cKeyChoiceProperty bare("c", "choice", 3, nullptr);
    EXPECT_EQ(bare.GetPropertyData(), "3");
    tKeyItemList* list = NewItemListElement(1, "one", nullptr);
    // The last argument is the rest of the list, so the new element goes in front and "two" is
    // printed before "one".
    list = NewItemListElement(2, "two", list);
    cKeyChoiceProperty choice("c", "choice", 1, list);
    EXPECT_EQ(choice.GetPropertyData(), "1,\n\t\t\t2, \"two\",\n\t\t\t1, \"one\"");
    {
        // The copy dies at the end of this block. If it shared the list, the read after the block
        // would touch freed elements.
        const cKeyChoiceProperty copy(choice);
        EXPECT_NE(copy.m_pList, choice.m_pList);
    }
    EXPECT_STREQ(choice.m_pList->text, "two") << "the original's list outlives the copy";
    EXPECT_STREQ(cKeyFlagsProperty("f", "flags", 0, nullptr).GetPropertyType(), "declare_flags_property");
}

TEST(EntityKeys, EntitiesHandleTheirFiveKeysInAnyCase)
{
    // Declared before the manager and so destroyed after it: the world and the service are still
    // in place when the entity and its body go.
    test::cObjectPhysicsScope physics;
    cObjManager manager;
    cObjEntity* entity = test::AddEntity(manager);
    auto* body = new test::cCountedBody;
    entity->AdoptPhysicsObject(body);
    // Key positions are in hundredths of a world unit, so "100 200 300" becomes 1, 2, 3, and the
    // body is moved along with the entity.
    EXPECT_EQ(entity->HandleKey("POSITION", "100 200 300"), 1);
    EXPECT_EQ(entity->GetPos(), tVect3(1, 2, 3));
    EXPECT_EQ(test::Position(*body), tVect3(1, 2, 3));
    EXPECT_EQ(entity->HandleKey("angle", "0 90 0"), 1);
    EXPECT_EQ(entity->GetAngle(), tVect3(0, 90, 0));
    m3x3 turned;
    // The key's second number is the third argument here. The comparison is byte for byte, so the
    // entity must build its matrix with the same arithmetic, not just a close one.
    turned.AnglesToMat3x3(0, 0, 90);
    EXPECT_EQ(std::memcmp(&body->GetPhysData()->orientation, &turned, sizeof(m3x3)), 0);
    EXPECT_EQ(entity->HandleKey("mass", "5"), 1);
    // The key's mass is kept in a static member and is also passed on to the body the entity
    // already has.
    EXPECT_FLOAT_EQ(cObjEntity::m_mass, 5.0f);
    EXPECT_FLOAT_EQ(test::Mass(*body), 5.0f);
    EXPECT_EQ(entity->HandleKey("colour", "1"), 0);
    // An empty name counts as handled, although it leaves the entity without a model.
    EXPECT_EQ(entity->HandleKey("model_name", ""), 1);
    EXPECT_EQ(entity->GetModel(), nullptr);
    EXPECT_EQ(entity->GetState().m_nModelIdx, ENTITY_NO_MODEL);
}

// A door of the level's brush models that takes any name as its own.
class cDoorModel : public cBspModel
{
public:
    using cBspModel::cBspModel;
    // Accepting the name as a skin lets the entity keep this model when the model_name key
    // arrives.
    int SetSkin(const char*, unsigned) override { return 1; }
};

TEST(EntityKeys, ABrushModelWithTheDefaultMassTakesTheMassOfItsBoxes)
{
    // One brush 2 x 1 x 4: box volume 8, 300 a unit of it.
    test::cCurrentLevel level("open 0 0 0 10 6 10\nmodel 1 0 1 3 1 5\n", LOAD_GEOMETRY | LOAD_MODELS);
    test::cObjectPhysicsScope physics;
    // 1 and 1.05 both count as the default mass and give way to 8 * 300 = 2400, while 0.9 and 5
    // are kept as given.
    for (const char* mass : {"1", "1.05", "0.9", "5"})
    {
        cObjEntity entity;
        cDoorModel door(level.Tree(), 0);
        entity.SetModel(&door);
        auto* body = new test::cCountedBody;
        entity.AdoptPhysicsObject(body);
        // The mass goes in before the name, because handling the name is the step that weighs the
        // boxes and may replace it.
        entity.HandleKey("mass", mass);
        ASSERT_EQ(entity.HandleKey("model_name", "door"), 1);
        EXPECT_EQ(entity.GetModel(), &door);
        EXPECT_STREQ(entity.GetModelName(), "door");
        // The brush spans 2 x 1 x 4, and the body, made with half sizes of 0.5, is resized to half
        // of that.
        EXPECT_EQ(body->dimensions, tVect3(1, 0.5f, 2)) << "half the model's bound";
        const float expected =
            std::string(mass) == "1" || std::string(mass) == "1.05" ? 2400.0f : std::stof(mass);
        EXPECT_FLOAT_EQ(test::Mass(*body), expected) << mass;
        entity.SetModel(static_cast<cModel*>(nullptr));
    }
}

// Models that only call themselves brush models have no boxes to weigh.
TEST(EntityKeys, AModelThatIsNoBrushModelLeavesTheBodysMass)
{
    test::cObjectPhysicsScope physics;
    cObjEntity entity;
    test::cCountingModel brush;
    brush.type = MODEL_TYPE_BSP;
    brush.acceptSkin = 1;
    entity.SetModel(&brush);
    auto* body = new test::cCountedBody;
    // Unlike the body's starting mass of 1, so a reset would show as well as a mass taken from
    // boxes.
    body->SetMass(3.0f);
    entity.AdoptPhysicsObject(body);
    ASSERT_EQ(entity.HandleKey("model_name", "door"), 1);
    EXPECT_FLOAT_EQ(test::Mass(*body), 3.0f);
    entity.SetModel(static_cast<cModel*>(nullptr));
}

TEST(EntityKeys, ScenariosSkipEntitiesOfAnotherOne)
{
    cObjEntity::SetScenario(2);
    {
        cObjEntity same;
        same.HandleKey("scenario", "2");
        EXPECT_EQ(cObjEntity::ScenarioShouldSkipEntity(), 0);
    }
    {
        cObjEntity other;
        other.HandleKey("scenario", "3");
        EXPECT_EQ(cObjEntity::ScenarioShouldSkipEntity(), 1);
    }
    // The skip answer is static and was 1 after the entity before, so constructing an entity must
    // clear it.
    cObjEntity next;
    EXPECT_EQ(cObjEntity::ScenarioShouldSkipEntity(), 0) << "every entity starts unskipped";
    // The scenario is static too, and would otherwise stay at 2 for later tests.
    cObjEntity::ResetScenario();
}

TEST(EntityKeys, TheClassExportWritesEachClassOnceAndReportsAFailedOpen)
{
    test::TempDir dir;
    const std::string first = dir.File("classes.lua");
    // An earlier export in the same process may have set this mark, which would leave the class
    // out of the first file.
    cObjEntity::m_bExported_cObjEntity = 0;
    ASSERT_EQ(cObjManager::DumpClassesKeys(first.c_str()), 1);
    const std::string text = test::ReadWholeFile(first);
    // Searching backwards from position 0 can match only at the start of the text. The expected
    // part stops before the date, which changes from build to build.
    EXPECT_EQ(
        text.rfind("----------------------------------\n-- File generated automatically\n-- Build date ", 0),
        0u);
    EXPECT_NE(
        text.find("\n-- keys for 'cObjEntity'\nid = create_class(\"base_entity\", {1.00, 1.00, 1.00, -1.00, "
                  "-1.00, -1.00}, {255, 255, 255}, \"base object for everything\",\n\t1, \"\")\n"),
        std::string::npos);
    EXPECT_NE(
        text.find("\tdeclare_vector_property(id, \"position\", \"object's position\", {0.00, 1.00, 2.00})\n"),
        std::string::npos);
    EXPECT_NE(
        text.find(
            "\tdeclare_filename_property(id, \"model_name\", \"file used to describe the model\", \"\")\n"),
        std::string::npos);

    const std::string second = dir.File("again.lua");
    ASSERT_EQ(cObjManager::DumpClassesKeys(second.c_str()), 1);
    // The mark is set by now, so the second export still succeeds but writes no class.
    EXPECT_EQ(test::ReadWholeFile(second).find("keys for"), std::string::npos);

    test::LogCapture log;
    EXPECT_EQ(cObjManager::DumpClassesKeys((dir.Path() + "/missing/folder/x.lua").c_str()), 0);
    EXPECT_NE(log.Text().find("DumpClassesKeys: cannot open"), std::string::npos);
}
} // namespace
