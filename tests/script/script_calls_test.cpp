// Engine code calling into the scripts of a loaded project: function handles resolved by name,
// state overrides, engine functions, core functions of every object, and script variables.
#include "project_fixture.h"

#include "quorblet/script_address.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/script_object.h"

#include <memory>

namespace test
{
namespace
{
// Builds a small script class in bytecode, loads it as a project file and calls it from the engine
// side through the class manager. The fixture assembles the code, creates one object and keeps
// both its slot number and the engine object inside it. The tests resolve a function or variable
// by name into a handle, pass the handle with the slot or record to the manager, and read results
// back from the machine's return words. A call's result must be read before the next call replaces
// it.
struct HandleDeleter
{
    // A unique_ptr skips its deleter for null, so a failed lookup can be held in a Handle too.
    void operator()(cFncHandle* handle) const { cFncHandle::Destroy(handle); }
};
using Handle = std::unique_ptr<cFncHandle, HandleDeleter>;
using VarHandle = std::unique_ptr<tVarHandle>;

// cLampBox extends cTestLamp: Add(a, b) = a + b, Corner() = (1, 2, 3), a variable "count", and a
// state "Loud" whose Add multiplies.
class ScriptCalls : public ProjectFixture
{
protected:
    // Records where each function starts while assembling, because the entry tables below need
    // instruction indices, and stops at the first failed step.
    void SetUp() override
    {
        ProjectFixture::SetUp();
        cAsm code;
        // Construction code lands at index 4, right after the four instructions that cAsm places
        // itself; entry 0 of the class below points there.
        code.Push(0).Sys(SYS_NEW_ENGINE_MEMBER, 2).Sys(SYS_RETURN);
        const int add = code.Here();
        code.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 0).Slt(SLT_LOCAL, 1).Mat(MAT_ADD).Sys(SYS_MOVE_RESULTS);
        const int multiply = code.Here();
        code.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL, 0).Slt(SLT_LOCAL, 1).Mat(MAT_MUL);
        code.Sys(SYS_MOVE_RESULTS);
        const int corner = code.Here();
        code.Sys(SYS_ENTER_SCOPE).Push(1).Push(2).Push(3).Sys(SYS_MOVE_RESULTS);
        XscFile file = Section("lamps.scr");
        file.code = code.Code();
        // Entry 0 is construction and the functions follow in the order of box.functions. With
        // three instructions before it Add starts at 7, and with five per function multiply starts
        // at 12 and Corner at 17.
        tXscClass box = ScriptClass("cLampBox", "", {{4, 0, 0}, {add, 2, 0}, {corner, 0, 0}});
        // Four words: three header words and then "count", whose byte offset 12 is word 3.
        box.varSize = 4 * 4;
        box.flags = 1;
        box.engineBase = 2;
        box.extendsEngine = 1;
        box.variables = {{SCR_TYPE_INT, 12, 1, "count"}};
        tXscFunction addFunction = XscFunction("Add", 0, 8, {SCR_TYPE_INT, SCR_TYPE_INT});
        addFunction.resultType = SCR_TYPE_INT;
        tXscFunction cornerFunction = XscFunction("Corner", 0, 0);
        cornerFunction.resultType = SCR_TYPE_VECT3;
        box.functions = {addFunction, cornerFunction};
        tXscState loud;
        loud.name = "Loud";
        loud.functions = {addFunction};
        // The state's table lines up with the class table: -1 leaves the construction entry empty,
        // and entry 1 replaces Add with the multiplying code.
        loud.fncEntries = {{-1, 0, 0}, {multiply, 2, 0}};
        box.states = {loud};
        file.classes = {box};
        ASSERT_EQ(LoadFiles({file}), 1);
        m_object = g_pClassManager->CreateInstance("cLampBox", "lamp", 0, nullptr);
        ASSERT_GE(m_object, 0);
        m_lamp = dynamic_cast<cTestLamp*>(g_pClassManager->TakeObject(g_pClassManager->GetObjectA(m_object)));
        ASSERT_NE(m_lamp, nullptr);
    }
    // Looks the name up on the fixture's object and hands the handle to the caller, who must keep
    // it alive while its raw pointer is in use.
    Handle Function(const char* name) { return Handle(g_pClassManager->GetFunctionHandle(m_object, name)); }

    int m_object = -1;
    cTestLamp* m_lamp = nullptr;
};

// One handle, resolved before the state change, serves both versions: 6 and 7 give 13 from the
// class and 42 once "Loud" is current.
TEST_F(ScriptCalls, ScriptFunctionsRunAndTheCurrentStateOverridesThem)
{
    const Handle add = Function("Add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->engine, 0);
    const uint32_t args[2] = {6, 7};
    ASSERT_EQ(g_pClassManager->ExecuteByClass(add.get(), m_object, args, 2), 1);
    EXPECT_EQ(m_vm->GetReturnValue()[0], 13u);
    EXPECT_EQ(m_vm->GetLastReturnType(), SCR_TYPE_INT);
    ASSERT_EQ(g_pClassManager->SetState(m_object, "Loud"), 1);
    cObjRecord* record = g_pClassManager->GetObjectA(m_object);
    // The unary plus turns each lambda into a plain function pointer; without it the two closures
    // have different types and the list cannot be deduced.
    for (auto call : {+[](const cFncHandle*h, cObjRecord*r, const uint32_t*a)
                      { return g_pClassManager->ExecuteScriptByObj(h, r, a, 2); },
                      +[](const cFncHandle*h, cObjRecord*r, const uint32_t*a)
                      { return g_pClassManager->ExecuteByObj(h, r, CORE_UPDATE, a, 2); }})
    {
        // Clears the previous results, so that a 42 left by the first call path cannot pass for
        // the second one's.
        m_vm->SetResults(nullptr, 0, 0);
        ASSERT_EQ(call(add.get(), record, args), 1);
        EXPECT_EQ(m_vm->GetReturnValue()[0], 42u) << "the state's Add multiplies";
    }
    const int top = record->m_state->m_data->GetTop();
    ASSERT_EQ(g_pClassManager->ExecuteByClass(add.get(), m_object, args, 2), 1);
    EXPECT_EQ(record->m_state->m_data->GetTop(), top) << "the result words left the object's stack";
}

TEST_F(ScriptCalls, VectorResultsKeepTheirOrder)
{
    const Handle corner = Function("Corner");
    ASSERT_NE(corner, nullptr);
    ASSERT_EQ(g_pClassManager->ExecuteByClass(corner.get(), m_object, nullptr, 0), 1);
    EXPECT_EQ((std::vector<uint32_t>(m_vm->GetReturnValue(), m_vm->GetReturnValue() + 3)),
              (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(m_vm->GetLastReturnType(), SCR_TYPE_VECT3);
}

// The class has no GetCount of its own, so the lookup falls to the engine class. Such a handle
// runs through ExecuteByClass, while the script-only path returns 0 for it.
TEST_F(ScriptCalls, EngineFunctionsAreFoundThroughTheEngineBase)
{
    m_lamp->m_count = 31;
    const Handle count = Function("GetCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->engine, 1);
    ASSERT_EQ(g_pClassManager->ExecuteByClass(count.get(), m_object, nullptr, 0), 1);
    EXPECT_EQ(m_vm->GetReturnValue()[0], 31u);
    EXPECT_EQ(
        g_pClassManager->ExecuteScriptByObj(count.get(), g_pClassManager->GetObjectA(m_object), nullptr, 0),
        0);
    EXPECT_EQ(Function("Missing"), nullptr);
}

TEST_F(ScriptCalls, CoreFunctionsRunOnEveryObjectOrOne)
{
    const int plain = Make("cTestLamp");
    const uint32_t frameTime = F(0.5f);
    g_calls.clear();
    g_pClassManager->ExecuteAll(CORE_UPDATE, &frameTime, 1);
    EXPECT_EQ(g_calls, "U" + std::to_string(m_object) + " U" + std::to_string(plain) + " ");
    g_calls.clear();
    // Core numbers just outside the range on both sides must run nothing; the check of g_calls
    // below would show a stray entry before the draw.
    g_pClassManager->ExecuteAll(cBaseClass::m_maxID + 1, nullptr, 0);
    g_pClassManager->ExecuteAll(-1, nullptr, 0);
    EXPECT_EQ(g_pClassManager->ExecuteOne(plain, CORE_DRAW, nullptr, 0), 1);
    EXPECT_EQ(g_calls, "D" + std::to_string(plain) + " ");
    EXPECT_EQ(g_pClassManager->ExecuteOne(99, CORE_DRAW, nullptr, 0), 0);
}

TEST_F(ScriptCalls, VariablesAreReadAndWrittenThroughCheckedAddresses)
{
    const VarHandle count(m_vm->GetVarHandle(m_vm->GetClassID("cLampBox"), "count"));
    const VarHandle engineCount(m_vm->GetVarHandle(m_vm->GetClassID("cLampBox"), "m_count"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(engineCount, nullptr);
    EXPECT_EQ(engineCount->engine, 1);
    const uint32_t value = 77;
    // The third argument counts words, not bytes: one word goes to byte offset 12, which is word 3
    // of the object.
    ASSERT_EQ(g_pClassManager->SetValue(m_object, count.get(), 1, &value), 1);
    EXPECT_EQ(*g_pClassManager->GetObjectA(m_object)->ObjectWord(3), 77u);
    uint32_t read = 0;
    ASSERT_EQ(ScrAddressRead(g_pClassManager->GetValue(m_object, count.get()), &read, 4), SCR_ADDR_OK);
    EXPECT_EQ(read, 77u);
    const uint32_t nine = 9;
    ASSERT_EQ(g_pClassManager->SetValue(m_object, engineCount.get(), 1, &nine), 1);
    EXPECT_EQ(m_lamp->m_count, 9);
    EXPECT_EQ(g_pClassManager->GetValue(m_object, engineCount.get()),
              ScrEngineAddress(m_lamp, engineCount->offset));

    // Words past the variable, bad indices and too many words are refused.
    const uint32_t two[2] = {1, 2};
    EXPECT_EQ(g_pClassManager->SetValue(m_object, count.get(), 2, two), 0);
    EXPECT_EQ(g_pClassManager->SetValue(42, count.get(), 1, &value), 0);
    // The array holds only two words, so this call relies on the count of 11 being refused before
    // that many are read.
    EXPECT_EQ(g_pClassManager->SetValue(m_object, count.get(), 11, two), 0);
    EXPECT_EQ(g_pClassManager->GetValue(-1, count.get()), kNullAddress);
}

TEST_F(ScriptCalls, BadObjectsAndTooManyArgumentsRunNothing)
{
    const Handle add = Function("Add");
    // Sized to eleven so that even the call with too many arguments has real words behind it.
    const uint32_t args[11] = {};
    EXPECT_EQ(g_pClassManager->ExecuteByClass(add.get(), 57, args, 2), 0);
    EXPECT_EQ(g_pClassManager->ExecuteByClass(nullptr, m_object, args, 2), 0);
    EXPECT_EQ(g_pClassManager->ExecuteByClass(add.get(), m_object, args, 11), 0);
    EXPECT_EQ(g_pClassManager->GetFunctionHandle(57, "Add"), nullptr);
}
} // namespace
} // namespace test
