// Environment scripts: Lua functions, one per preset, whose Set calls fill the preset's reverb
// record, read in their own script state and written back in the same form.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/lua_engine.h"
#include "quorblet/pak.h"

#include "sound/ds_driver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using platform::eax::tEaxListener;
using platform::eax::tEaxVector;

namespace
{
// Reads reverb presets from Lua scripts and writes them back. Loading runs the text in a fresh
// state, which defines the functions, then scans the same text for the word "function" and calls
// each name that follows. The script's Set calls come back through a closure holding the driver
// and land in the environment that m_nFilling selects. Reader and writer share one field table, so
// a field added there is both read and written.
constexpr int kEnvironmentStack = 128;
// A key longer than this is not looked up at all, while a value longer than the limit below is cut
// and still read.
constexpr size_t kLongestKey = 31;
constexpr size_t kLongestValue = 55;

// Picks both how the text of a field is parsed and how the field is printed, so each kind needs a
// case in ReadField and in the writer.
enum class eField
{
    kUnsigned,
    kFloat,
    kInt,
    kVector,
};

// Ties a script key to a place in the record. The kind must match the member's real type, since
// the bytes are copied there without any check.
struct tField
{
    const char* key;
    size_t offset;
    eField kind;
};

// In the order the writer puts them.
constexpr tField kFields[] = {
    {"ulEnvironment", offsetof(tEaxListener, ulEnvironment), eField::kUnsigned},
    {"ulFlags", offsetof(tEaxListener, ulFlags), eField::kUnsigned},
    {"flEnvironmentSize", offsetof(tEaxListener, flEnvironmentSize), eField::kFloat},
    {"flEnvironmentDiffusion", offsetof(tEaxListener, flEnvironmentDiffusion), eField::kFloat},
    {"flDecayTime", offsetof(tEaxListener, flDecayTime), eField::kFloat},
    {"flDecayHFRatio", offsetof(tEaxListener, flDecayHFRatio), eField::kFloat},
    {"flDecayLFRatio", offsetof(tEaxListener, flDecayLFRatio), eField::kFloat},
    {"flReflectionsDelay", offsetof(tEaxListener, flReflectionsDelay), eField::kFloat},
    {"flReverbDelay", offsetof(tEaxListener, flReverbDelay), eField::kFloat},
    {"flEchoTime", offsetof(tEaxListener, flEchoTime), eField::kFloat},
    {"flEchoDepth", offsetof(tEaxListener, flEchoDepth), eField::kFloat},
    {"flModulationTime", offsetof(tEaxListener, flModulationTime), eField::kFloat},
    {"flModulationDepth", offsetof(tEaxListener, flModulationDepth), eField::kFloat},
    {"flAirAbsorptionHF", offsetof(tEaxListener, flAirAbsorptionHF), eField::kFloat},
    {"flHFReference", offsetof(tEaxListener, flHFReference), eField::kFloat},
    {"flLFReference", offsetof(tEaxListener, flLFReference), eField::kFloat},
    {"flRoomRolloffFactor", offsetof(tEaxListener, flRoomRolloffFactor), eField::kFloat},
    {"lRoom", offsetof(tEaxListener, lRoom), eField::kInt},
    {"lRoomHF", offsetof(tEaxListener, lRoomHF), eField::kInt},
    {"lRoomLF", offsetof(tEaxListener, lRoomLF), eField::kInt},
    {"lReflections", offsetof(tEaxListener, lReflections), eField::kInt},
    {"lReverb", offsetof(tEaxListener, lReverb), eField::kInt},
    {"vReflectionsPan", offsetof(tEaxListener, vReflectionsPan), eField::kVector},
    {"vReverbPan", offsetof(tEaxListener, vReverbPan), eField::kVector},
};

// Numbers as scanf reads them, kept within the field's type (scanf itself leaves overflow undefined).
long long IntegerOf(const char* text, long long low, long long high)
{
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    // Text without digits gives 0, and strtoll itself stops at the ends of long long. For an
    // unsigned field "5000000000" becomes 4294967295 and "-5" becomes 0.
    return std::clamp(value, low, high);
}

void ReadField(const tField& field, const char* text, tEaxListener& record)
{
    // The offset counts bytes, hence the byte pointer; memcpy then stores the value without
    // reading the record through a pointer of another type.
    auto* at = reinterpret_cast<unsigned char*>(&record) + field.offset;
    switch (field.kind)
    {
    case eField::kUnsigned:
    {
        const auto value = static_cast<uint32_t>(IntegerOf(text, 0, UINT32_MAX));
        std::memcpy(at, &value, sizeof value);
        break;
    }
    case eField::kInt:
    {
        const auto value = static_cast<int32_t>(IntegerOf(text, INT32_MIN, INT32_MAX));
        std::memcpy(at, &value, sizeof value);
        break;
    }
    case eField::kFloat:
    {
        const float value = std::strtof(text, nullptr);
        std::memcpy(at, &value, sizeof value);
        break;
    }
    case eField::kVector:
    {
        tEaxVector v{};
        char* end = nullptr;
        // Each number starts where the one before it ended. When nothing can be read the end stays
        // put and the component is 0, so "0.5 1" gives (0.5, 1, 0).
        v.x = std::strtof(text, &end);
        v.y = std::strtof(end, &end);
        v.z = std::strtof(end, nullptr);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    }
}

// At or beyond a bound gives the bound.
float Bounded(float value, float low, float high)
{
    return value <= low ? low : value >= high ? high : value;
}

cSndDrvDS* DriverOf(lua_State* L)
{
    // Lua puts a C closure's upvalues on the stack after the arguments, so the driver is on top.
    // It has to be fetched before anything else is pushed.
    return static_cast<cSndDrvDS*>(lua_touserdata(L, lua_gettop(L)));
}

int ScriptSet(lua_State* L)
{
    cSndDrvDS* driver = DriverOf(L);
    const char* key = lua_tostring(L, 1);
    const char* value = lua_tostring(L, 2);
    // A missing or non-string argument comes back from lua_tostring as null and is passed on as
    // empty text, which matches no key.
    driver->SetEnvironmentField(key ? key : "", value ? value : "");
    return 0;
}

// Stands in for LoadScript and Type, which scripts may call. Without a function under those names
// the call would be a Lua error and the preset would be dropped.
int ScriptNothing(lua_State*)
{
    return 0;
}

// Cuts the raw text at blanks, brackets, commas and quotes, with no knowledge of Lua. "function
// Cave()" gives "function" and "Cave", which is the pair the loader looks for.
std::vector<std::string> WordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text)
    {
        // strchr also finds the terminating zero of its list, so a zero byte in the text is
        // excluded by hand and stays part of the word.
        if (std::strchr(" \t\r\n(),\"", c) && c != '\0')
        {
            if (!word.empty()) words.push_back(word);
            word.clear();
        }
        else
            word += c;
    }
    // The last word has no separator after it when the text ends there.
    if (!word.empty()) words.push_back(word);
    return words;
}

// False means only that the file could not be opened. A failed or empty read still returns true,
// with empty text.
bool ReadText(const char* path, std::string& text)
{
    cFile* file = fileManager ? fileManager->Open(path, FILE_MODE_READ) : nullptr;
    if (!file) return false;
    text.assign(static_cast<size_t>(std::max<int64_t>(file->GetSize(), 0)), '\0');
    const int64_t read = text.empty() ? 0 : file->Read(text.data(), static_cast<int64_t>(text.size()));
    // Shrinks the text to what really arrived, so a short read leaves no zero bytes at its end.
    text.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    fileManager->Close(file);
    return true;
}

// The state of one script read, closed whatever way the read ends.
class cEnvironmentState
{
public:
    explicit cEnvironmentState(cSndDrvDS* driver) : m_L(lua_open(kEnvironmentStack, nullptr))
    {
        // Without a state nothing is registered and L() stays null, which the loader tests before
        // it goes on.
        if (!m_L) return;
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"Set", ScriptSet}, {"LoadScript", ScriptNothing}, {"Type", ScriptNothing}};
        for (const auto& [name, function] : functions)
        {
            // The driver travels as the closure's one upvalue, so the callbacks find it without a
            // global variable.
            lua_pushusertag(m_L, driver, 0);
            lua_pushcclosure(m_L, function, 1);
            lua_setglobal(m_L, name);
        }
    }
    ~cEnvironmentState()
    {
        if (m_L) lua_close(m_L);
    }
    // A copy would close the same Lua state a second time.
    cEnvironmentState(const cEnvironmentState&) = delete;
    cEnvironmentState& operator=(const cEnvironmentState&) = delete;

    lua_State* L() const { return m_L; }

private:
    lua_State* m_L;
};
} // namespace

void cSndDrvDS::SetEnvironmentField(const char* key, const char* value)
{
    // Outside a preset's function there is no record to fill, and the call does nothing.
    if (m_nFilling < 0 || !m_environments[m_nFilling]) return;
    tEaxListener& record = m_environments[m_nFilling]->record;
    std::string text(value, std::min(std::strlen(value), kLongestValue));
    // Lets a vector be written with commas as well as blanks: "1,0,0" is read like "1 0 0".
    std::replace(text.begin(), text.end(), ',', ' ');
    if (std::strlen(key) <= kLongestKey)
        for (const tField& field : kFields)
            if (std::strcmp(field.key, key) == 0) ReadField(field, text.c_str(), record);
    // Applied after each Set whatever its key, so a preset that never names these two fields still
    // ends within the bounds once it sets anything. They are narrower than the EAX ranges: a depth
    // of "0" becomes 0.3.
    record.flModulationDepth = Bounded(record.flModulationDepth, 0.3f, 1.0f);
    record.flModulationTime = Bounded(record.flModulationTime, 1.0f, 4.0f);
}

// Returns -1 when no environment could be made, 0 when a preset's function failed, and 1
// otherwise. A missing file or a script that does not run also gives 1, so 1 does not prove that
// presets were loaded.
int cSndDrvDS::LoadEnvironmentScript(const char* path)
{
    const cEnvironmentState state(this);
    if (!state.L() || !path) return 1;
    std::string text;
    if (!ReadText(path, text))
    {
        cDebugSystem::SendToLog(kDSChannel, "File '%s' has not been found\n", path);
        return 1;
    }
    lua_State* L = state.L();
    // Running the text defines the preset functions as globals; it must come before the loop,
    // which calls them by name.
    if (lua_dobuffer(L, text.data(), text.size(), path) != 0) return 1;
    const std::vector<std::string> words = WordsOf(text);
    // Written as i + 1 < size so that the word after "function" exists and an empty list does not
    // wrap around.
    for (size_t i = 0; i + 1 < words.size(); ++i)
    {
        if (words[i] != "function") continue;
        // The environment has to exist before the function runs, as its Set calls need a record to
        // write to.
        const int made = NewEnvironment(words[i + 1].c_str());
        if (made == -1) return -1;
        const int top = lua_gettop(L);
        lua_getglobal(L, words[i + 1].c_str());
        // A name that is not a function counts as a run error and takes the same path as a failing
        // call.
        const int result = lua_isfunction(L, -1) ? lua_call(L, 0, 0) : LUA_ERRRUN;
        // Drops whatever the lookup or a failed call left behind, so the stack does not grow from
        // preset to preset.
        lua_settop(L, top);
        // Ends the filling, so that a later Set cannot reach this record.
        m_nFilling = -1;
        if (result != 0)
        {
            // Only the failed preset is removed. Those read before it stay, and the rest of the
            // script is not read.
            m_environments[made].reset();
            cDebugSystem::SendToLog(kDSChannel, "Error in %s\n", path);
            return 0;
        }
    }
    return 1;
}

// Returns 0 when the path is null or the file cannot be opened, else 1. The output is itself a
// script that the loader can run.
int cSndDrvDS::SaveEnvironmentScript(const char* path)
{
    FILE* out = path ? PakFopen(path, "wt") : nullptr;
    if (!out) return 0;
    PakFprintf(out, "--File generated by the Ambientor\n");
    // The Type calls below use one of these names, so they are defined in the file itself.
    PakFprintf(out, "SOUND_ENVIRONMENTSOUND = 0;\nSOUND_ENVIRONMENTREVERB = 1;\nSOUND_OTHER = 2;\n");
    for (const auto& environment : m_environments)
    {
        // Slots freed by a failed load, or otherwise empty, are skipped.
        if (!environment) continue;
        // The preset's name becomes the Lua function name, which is where the loader takes it from
        // again.
        PakFprintf(out, "\nfunction %s()\nType(SOUND_ENVIRONMENTREVERB);\n", environment->name.c_str());
        const auto* record = reinterpret_cast<const unsigned char*>(&environment->record);
        for (const tField& field : kFields)
        {
            uint32_t u;
            int32_t i;
            float f;
            tEaxVector v;
            switch (field.kind)
            {
            case eField::kUnsigned:
                std::memcpy(&u, record + field.offset, sizeof u);
                PakFprintf(out, "\tSet(\"%s\", \"%u\");\n", field.key, u);
                break;
            case eField::kInt:
                std::memcpy(&i, record + field.offset, sizeof i);
                PakFprintf(out, "\tSet(\"%s\", \"%d\");\n", field.key, i);
                break;
            case eField::kFloat:
                std::memcpy(&f, record + field.offset, sizeof f);
                // Six decimals are written, so finer differences are lost in a save and load.
                PakFprintf(out, "\tSet(\"%s\", \"%f\");\n", field.key, static_cast<double>(f));
                break;
            case eField::kVector:
                std::memcpy(&v, record + field.offset, sizeof v);
                // All three components share one string parted by blanks, as ReadField expects.
                // Three zeros take 26 characters, well below the 55 at which a value is cut.
                PakFprintf(out, "\tSet(\"%s\", \"%f %f %f\");\n", field.key, static_cast<double>(v.x),
                           static_cast<double>(v.y), static_cast<double>(v.z));
                break;
            }
        }
        PakFprintf(out, "end\n");
    }
    PakFclose(out);
    return 1;
}
