// Lookups by name, project names and the names of type codes.
#include "vm_assembler.h"

#include "quorblet/class_manager.h"
#include "quorblet/script_class.h"
#include "quorblet/script_object.h"

#include <string>

namespace test
{
namespace
{
using Names = VirtualMachine;

TEST_F(Names, LookupsFindTheFirstEntryOfAName)
{
    // The classes get indices 0, 1 and 2, so "cDoor" fits both 0 and 2 and the lookup must settle
    // on 0.
    for (const char* name : {"cDoor", "cLamp", "cDoor"})
        m_vm->AddClass(cScrClass::Create(name, "none", 1, CORE_FUNCTION_COUNT));
    EXPECT_EQ(m_vm->GetClassID("cDoor"), 0);
    EXPECT_EQ(m_vm->GetClassID("cLamp"), 1);
    EXPECT_EQ(m_vm->GetClassID("cdoor"), -1) << "names compare exactly";
    EXPECT_EQ(m_vm->GetClassID(nullptr), -1);

    m_vm->AddGlobalFunction({"Open", 0, 0, 0, SCR_TYPE_VOID});
    m_vm->AddGlobalFunction({"Close", 0, 0, 0, SCR_TYPE_VOID});
    m_vm->AddGlobalFunction({"Open", 0, 0, 0, SCR_TYPE_VOID});
    EXPECT_EQ(m_vm->GetFunctionIndex("Open"), 0);
    EXPECT_EQ(m_vm->GetFunctionIndex("Close"), 1);
    EXPECT_EQ(m_vm->GetFunctionIndex("Shut"), -1);

    // Unloading empties both lists: names found a moment ago now give -1.
    m_vm->UnloadAll();
    EXPECT_EQ(m_vm->GetClassID("cLamp"), -1);
    EXPECT_EQ(m_vm->GetFunctionIndex("Close"), -1);
}

TEST_F(Names, ProjectsAreKnownByTheirNormalisedName)
{
    // The name is cut at its last dot, upper-cased, and its backslashes become slashes, so
    // "a.b\c.d" loses only ".d".
    EXPECT_EQ(cVMachine::ProjectName("levels\\Town.xsc"), "LEVELS/TOWN");
    EXPECT_EQ(cVMachine::ProjectName("a.b\\c.d"), "A.B/C");
    EXPECT_EQ(cVMachine::ProjectName("levels\\town"), "levels\\town") << "no extension: unchanged";
    EXPECT_EQ(cVMachine::ProjectName(".hidden\\x"), ".hidden\\x") << "a leading dot is no extension";

    EXPECT_EQ(m_vm->TestForDuplicates("levels/town.xsc"), 0);
    m_vm->AddLoadedProject("levels/town.xsc");
    // The extension plays no part: town.xsc and Town.prj both become LEVELS/TOWN and count as one
    // project.
    EXPECT_EQ(m_vm->TestForDuplicates("LEVELS\\Town.prj"), 1);
    EXPECT_EQ(m_vm->TestForDuplicates("levels/city.xsc"), 0);
}

TEST_F(Names, TypeCodesNameValuesAndClasses)
{
    m_vm->AddClass(cScrClass::Create("cDoor", "none", 1, CORE_FUNCTION_COUNT));
    // With flag 1 a type code indexes this static table instead of the machine's class list. Entry
    // 0 holds -1, which is named as the base class, entry 1 leads to cTestLamp, and code 2 lies
    // past the end. The assignment replaces state shared beyond this machine.
    cClassManager::m_coreC = {-1, cTestLamp::m_replicator.index};
    const struct
    {
        int type;
        int flag;
        std::string name;
    } cases[] = {
        {SCR_TYPE_OBJECT, 0, "object"},
        {SCR_TYPE_VOID, 1, "void"},
        {SCR_TYPE_BOOL, 0, "bool"},
        {SCR_TYPE_STRING, 0, "string"},
        {SCR_TYPE_CHAR, 0, "char"},
        {SCR_TYPE_FLOAT, 0, "float"},
        {SCR_TYPE_INT, 0, "int"},
        {SCR_TYPE_VECT3, 0, "obsolete"},
        {kScrTypeLastClass + 1, 0, "obsolete"},
        {0, 0, "cDoor"},
        {1, 0, "obsolete"},
        {1, 1, "cTestLamp"},
        {0, 1, cBaseClass::m_replicator.className},
        {-1, 1, cBaseClass::m_replicator.className},
        {2, 1, "obsolete"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_vm->ConvertTypeToString(c.type, c.flag), c.name) << c.type << " flag " << c.flag;
}
} // namespace
} // namespace test
