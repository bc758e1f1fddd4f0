/*
 * Makes the script objects for the level's door and crates, and lets C++ call their functions and
 * read their int variables. Objects are known by name and their index is looked up on each use, so
 * no index is kept that could go stale. Start creates what is missing and Stop removes the same
 * names; Call and Read work through the class manager and its virtual machine and return false
 * when either is absent.
 */
#include "sample_game_scripts.h"

#include "sample_arguments.h"

#include "quorblet/class_manager.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_address.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/script_object.h"
#include "quorblet/script_types.h"
#include "quorblet/script_vm.h"

#include <memory>

namespace
{
constexpr int kAppChannel = 4;
constexpr int kCrates = 2;

// Function handles are released through cFncHandle::Destroy, not delete; as a unique_ptr deleter
// this covers each early return in Call.
struct tHandleDeleter
{
    void operator()(cFncHandle* handle) const { cFncHandle::Destroy(handle); }
};

cVMachine* Machine()
{
    return g_pClassManager ? static_cast<cVMachine*>(g_pClassManager->GetVM()) : nullptr;
}

int ObjectIndex(const char* name)
{
    const cObjRecord* record = g_pClassManager ? g_pClassManager->GetObjectA(name) : nullptr;
    return record ? record->m_index : -1;
}

// An object that already exists counts as made. g_pClassManager must not be null here, which Start
// ensures by testing Machine() first.
bool Make(const char* className, const char* name)
{
    if (ObjectIndex(name) >= 0) return true;
    if (g_pClassManager->CreateInstance(className, name, 1, nullptr) >= 0) return true;
    cDebugSystem::SendToLog(kAppChannel, "Script object %s of class %s not made\n", name, className);
    return false;
}
} // namespace

cSampleGameScripts::~cSampleGameScripts()
{
    Stop();
}

std::string cSampleGameScripts::CrateName(int record)
{
    return "crate" + std::to_string(record);
}

bool cSampleGameScripts::Start()
{
    if (m_started || !Machine()) return false;
    bool made = Make("SampleDoor", "door");
    for (int record = 1; record <= kCrates; ++record)
    {
        const std::string name = CrateName(record);
        int points = 0;
        // Taken before Make, so that only a newly made crate gets Spawn; one that was already
        // there keeps its current state.
        const bool fresh = ObjectIndex(name.c_str()) < 0;
        // Make stands left of the && so that it runs for this crate even after an earlier object
        // failed.
        made = Make("SampleCrate", name.c_str()) && made;
        if (fresh && ObjectIndex(name.c_str()) >= 0) Call(name.c_str(), "Spawn", 1, kCrateHitPoints, points);
    }
    if (console) console->AddMemberFunc("scriptvar", this, &cSampleGameScripts::PrintVariable);
    // Set even when some object was not made, so that Stop removes the ones that were.
    m_started = true;
    return made;
}

void cSampleGameScripts::Stop()
{
    if (!m_started) return;
    if (console) console->RemoveSlot("scriptvar");
    if (g_pClassManager)
    {
        std::string names[1 + kCrates] = {"door"};
        for (int record = 1; record <= kCrates; ++record)
            names[record] = CrateName(record);
        for (const std::string& name : names)
            if (const int index = ObjectIndex(name.c_str()); index >= 0) g_pClassManager->RemoveObject(index);
    }
    m_started = false;
}

// Passes at most one int, so arguments is 0 or 1 and must equal the function's own parameter
// count. The int travels as a 32-bit word and is cast back on return, so -5 keeps its value. On
// failure result is left as it was.
bool cSampleGameScripts::Call(const char* object, const char* function, int arguments, int argument,
                              int& result)
{
    const int index = ObjectIndex(object);
    cVMachine* machine = Machine();
    if (index < 0 || !machine) return false;
    const std::unique_ptr<cFncHandle, tHandleDeleter> handle(
        g_pClassManager->GetFunctionHandle(index, function));
    if (!handle || handle->paramCount != arguments) return false;
    const uint32_t word = static_cast<uint32_t>(argument);
    if (g_pClassManager->ExecuteByClass(handle.get(), index, &word, arguments) != 1) return false;
    result = static_cast<int>(machine->GetReturnValue()[0]);
    return true;
}

bool cSampleGameScripts::Read(const char* object, const char* variable, int& value)
{
    // Without a class manager the index is -1, which keeps the lookup below from using a null
    // pointer.
    const int index = ObjectIndex(object);
    cVMachine* machine = Machine();
    const cObjRecord* record = index >= 0 ? g_pClassManager->GetObjectA(index) : nullptr;
    if (!record || record->m_classIdx < 0 || !machine) return false;
    const std::unique_ptr<tVarHandle> handle(machine->GetVarHandle(record->m_classIdx, variable));
    // Other types are refused, as their bits would make no sense read as an int.
    if (!handle || handle->type != SCR_TYPE_INT) return false;
    uint32_t word = 0;
    if (ScrAddressRead(g_pClassManager->GetValue(index, handle.get()), &word, sizeof word) != SCR_ADDR_OK)
        return false;
    value = static_cast<int>(word);
    return true;
}

void cSampleGameScripts::PrintVariable(const char* object, const char* variable)
{
    if (!console) return;
    int value = 0;
    if (!sample_arguments::IsName(object) || !sample_arguments::IsName(variable) ||
        !Read(object, variable, value))
    {
        console->Print("scriptvar: no int variable \"%s\" of a script object \"%s\"", variable, object);
        return;
    }
    console->Print("scriptvar %s.%s = %d", object, variable, value);
}
