/*
 * Gives the script tests two engine classes, one derived from the other, and a fixture that runs
 * the script system around each test. Static registration objects tie each class's replicator to
 * its base's replicator and to a factory function. ScrExport then describes members, functions,
 * statics and constants to the scripter by offset, address and type code. Update and Draw append
 * to one global string, from which a test can read the order of the calls. ScriptWorld restarts
 * the system and sets a flag on the registered classes before a test creates objects.
 */
#include "script_test_classes.h"

#include "quorblet/script_strings.h"

#include <vector>

namespace test
{
std::string g_calls;
int g_lampStatic = 0;

cClassReplicator cTestLamp::m_replicator = {"cTestLamp", sizeof(cTestLamp), "cTestLamp", -1,
                                            0,           nullptr,           nullptr,     nullptr};
cClassReplicator cTestCrate::m_replicator = {
    "cTestCrate", sizeof(cTestCrate), "cTestCrate", -1, 0, nullptr, nullptr, nullptr};

namespace
{
// These constructors run while globals are initialised, which within one source file follows the
// order of definition. The replicators therefore stand above them, and the base class is
// registered before the class derived from it.
cClassRegistration g_lampRegistration(cTestLamp::m_replicator, &cBaseClass::m_replicator, &cTestLamp::Create);
cClassRegistration g_crateRegistration(cTestCrate::m_replicator, &cTestLamp::m_replicator,
                                       &cTestCrate::Create);

void Record(char operation, int index)
{
    // The char is joined to a std::string first, so this is concatenation and not integer
    // addition: 'U' and 3 give "U3 ".
    g_calls += operation + std::to_string(index) + " ";
}
} // namespace

void cTestLamp::Update(float)
{
    Record('U', GetObjID());
}

void cTestLamp::Draw()
{
    Record('D', GetObjID());
}

namespace
{
// Save and Load both take their fields from here, so order and types cannot drift apart. The count
// 2 passed by both must match the number of entries. Members not listed, such as m_level, are not
// written by this class.
std::vector<tScriptVar> LampFields(const cTestLamp* lamp)
{
    return {{SCR_FIELD_INT, ScrMemberOffset(lamp, &cTestLamp::m_count), 1, 0, 0},
            {SCR_FIELD_OBJECT, ScrMemberOffset(lamp, &cTestLamp::m_link), 1, 0, 0}};
}
} // namespace

int cTestLamp::Save(cByteStream& stream)
{
    const std::vector<tScriptVar> fields = LampFields(this);
    // The base's fields go first and && stops at the first failure, which makes the result 0. Load
    // must read in the same order.
    return cBaseClass::Save(stream) && ScrSaveFields(stream, "cTestLamp", this, fields.data(), 2);
}

int cTestLamp::Load(cByteStream& stream)
{
    const std::vector<tScriptVar> fields = LampFields(this);
    return cBaseClass::Load(stream) && ScrLoadFields(stream, "cTestLamp", this, fields.data(), 2);
}

void cTestLamp::SetAll(int count, float level, bool on, char letter, short value, const char* label,
                       cTestLamp* link)
{
    m_count = count;
    m_level = level;
    m_isOn = on;
    m_letter = letter;
    m_short = value;
    cScrStrings::Release(m_label);
    m_label = cScrStrings::Store(label);
    // The link is kept as a handle, not a pointer, so GetLink looks the object up on each call. A
    // null link becomes kNullHandle.
    m_link = link ? link->GetHandle() : kNullHandle;
}

// The limit caps the result: level 0.5 raised by 0.25 with limit 1 gives 0.75, raised by 0.75 it
// gives 1. A level already above the limit can be pulled down to it, and there is no lower bound.
void cTestLamp::Brighten(float by, float limit)
{
    m_level = m_level + by < limit ? m_level + by : limit;
}

// Offsets are measured on this object, so an instance is needed to describe the class. The type
// code gives the script's view and may differ from the C++ type: m_isOn and m_letter are ints, and
// m_label is a string handle.
cExportInf* cTestLamp::ScrExport()
{
    using K = cExportKey;
    cExportInf* information = cExportInf::Create();
    information->m_objectSize = sizeof(cTestLamp);
    information->SetBaseName("cBaseClass");
    s_ExportVar(information, "cTestLamp", "m_count", ScrMemberOffset(this, &cTestLamp::m_count),
                SCR_TYPE_INT);
    s_ExportVar(information, "cTestLamp", "m_level", ScrMemberOffset(this, &cTestLamp::m_level),
                SCR_TYPE_FLOAT);
    s_ExportVar(information, "cTestLamp", "m_isOn", ScrMemberOffset(this, &cTestLamp::m_isOn), SCR_TYPE_BOOL);
    s_ExportVar(information, "cTestLamp", "m_letter", ScrMemberOffset(this, &cTestLamp::m_letter),
                SCR_TYPE_CHAR);
    s_ExportVar(information, "cTestLamp", "m_short", ScrMemberOffset(this, &cTestLamp::m_short),
                SCR_TYPE_SHORT);
    s_ExportVar(information, "cTestLamp", "m_label", ScrMemberOffset(this, &cTestLamp::m_label),
                SCR_TYPE_STRING);
    s_ExportVar(information, "cTestLamp", "m_link", ScrMemberOffset(this, &cTestLamp::m_link),
                SCR_TYPE_OBJECT);
    s_ExportVarEd(information, "cTestLamp", "m_position", ScrMemberOffset(this, &cTestLamp::m_position),
                  SCR_TYPE_VECT3, 3);
    s_ExportVar(information, "cTestLamp", "m_uv", ScrMemberOffset(this, &cTestLamp::m_uv), SCR_TYPE_VECT2);

    s_ExportFunction(information, &cTestLamp::GetCount, K::ExportFnc("GetCount", 0, SCR_TYPE_INT, -1, -1));
    s_ExportFunction(information, &cTestLamp::GetLevel, K::ExportFnc("GetLevel", 0, SCR_TYPE_FLOAT, -1, -1));
    s_ExportFunction(information, &cTestLamp::IsOn, K::ExportFnc("IsOn", 0, SCR_TYPE_BOOL, -1, -1));
    s_ExportFunction(information, &cTestLamp::GetLetter, K::ExportFnc("GetLetter", 0, SCR_TYPE_CHAR, -1, -1));
    s_ExportFunction(information, &cTestLamp::GetShort, K::ExportFnc("GetShort", 0, SCR_TYPE_SHORT, -1, -1));
    s_ExportFunction(information, &cTestLamp::GetLabel, K::ExportFnc("GetLabel", 0, SCR_TYPE_STRING, -1, -1));
    s_ExportFunction(information, &cTestLamp::GetLink, K::ExportFnc("GetLink", 0, SCR_TYPE_OBJECT, -1, -1));
    // The parameter codes stand between the two -1 values in the order of the C++ parameters. They
    // have to be changed together with the signature; a function without parameters has the two -1
    // values side by side.
    s_ExportFunction(information, &cTestLamp::SetAll,
                     K::ExportFnc("SetAll", 0, SCR_TYPE_VOID, -1, SCR_TYPE_INT, SCR_TYPE_FLOAT, SCR_TYPE_BOOL,
                                  SCR_TYPE_CHAR, SCR_TYPE_SHORT, SCR_TYPE_STRING, SCR_TYPE_OBJECT, -1));
    s_ExportFunction(information, &cTestLamp::Brighten,
                     K::ExportFnc("Brighten", 0, SCR_TYPE_VOID, -1, SCR_TYPE_FLOAT, SCR_TYPE_FLOAT, -1));

    // Statics are exported by address instead of offset, since they belong to no object.
    s_ExportStaticVar(&g_lampStatic, "g_lampStatic", SCR_TYPE_INT, 0);
    s_ExportConstantInt("LAMP_MAX", 12, 0);
    s_ExportConstantFloat("LAMP_GLOW", 0.5f, 0);
    s_ExportStaticFunction(&cTestLamp::Sum,
                           K::ExportFnc("Sum", 0, SCR_TYPE_INT, -1, SCR_TYPE_INT, SCR_TYPE_INT, -1), 0);
    return information;
}

cExportInf* cTestCrate::ScrExport()
{
    cExportInf* information = cExportInf::Create();
    information->m_objectSize = sizeof(cTestCrate);
    // Just the crate's own additions are listed below; the base name is what links it to the
    // lamp's exports.
    information->SetBaseName("cTestLamp");
    s_ExportVar(information, "cTestCrate", "m_weight", ScrMemberOffset(this, &cTestCrate::m_weight),
                SCR_TYPE_INT);
    // Passes 1 where the lamp's functions pass 0: Open is the latent one, calling Pause.
    s_ExportFunction(information, &cTestCrate::Open, cExportKey::ExportFnc("Open", 1, SCR_TYPE_VOID, -1, -1));
    return information;
}

void ScriptWorld::SetUp()
{
    g_calls.clear();
    // Must come before the loop, which writes through every replicator's exportInf without a null
    // check. The |= sets one bit and keeps the other flags.
    ScripterRestart();
    for (int i = 0; i < cClassManager::GetReplicatorCount(); ++i)
        cClassManager::GetReplicator(i)->exportInf->m_flags |= 1;
}

void ScriptWorld::TearDown()
{
    ScripterShutdown();
}

int ScriptWorld::Make(const char* className, const char* name)
{
    return g_pClassManager->CreateInstance(className, name, 0, nullptr);
}
} // namespace test
