// Console command lines as a configuration file or a player could give them: every line runs
// through the executor against variables of each type and commands of each parameter kind.
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The seeds mix good lines with bad ones: the narrow line gives 300 to an unsigned char and 70000
// to an unsigned short, both beyond the range of their types, and xyz to a char.
const char* const kSeeds[] = {
    "r_width = 800\nname = 'two words'; c = x\nints 1 2\n",
    "addvar foo int; foo = 12; delvar foo\nhelp\n?\n",
    "%ro = 1;%dev = 2;fl 1.5 -2 3e9\ntext = \"a\\x3bb\\\"c\"\nnarrow 300 xyz 70000 -1\n",
    "strings 'a b' c\nr_width = name\nmissing = 1;;;\n\t x == 5\n",
};

// Swallows all console output; PrintMsg still returns the length of the text, as if every
// character had been printed.
class cDiscardingView : public cConsoleViewBase
{
public:
    int PrintMsg(unsigned, const char* text) override { return static_cast<int>(std::string(text).size()); }
    unsigned GetTextColour() const override { return 0xFFFFFFFF; }
    void Clear() override {}
    void CommandClear() override {}
    void Update() override {}
    void Draw() override {}
    int Opened() const override { return 1; }
};

// The bodies are empty because the work under test comes before the call: turning the words of a
// line into arguments of these parameter types.
void Ints(int, int) {}
void Floats(float, float, float) {}
void Strings(const char*, const char*) {}
void Narrow(unsigned char, char, unsigned short, unsigned int) {}

struct tSettings
{
    int width = 640;
    float gamma = 1.0f;
    // Starts null and is bound to the console's string variable; the text it ends up pointing to
    // is released with ConsoleStrFree.
    char* name = nullptr;
};

// The console is given the addresses of the settings fields, so settings must outlive it. The
// variables ro, dev, c and d are added without an address.
void Register(cConsole& con, tSettings& settings)
{
    con.SetView(new cDiscardingView);
    con.AddVar("r_width", CVAR_INT, "640", &settings.width, "320", "4096");
    con.AddVar(CSF_NOTIFY, "gamma", CVAR_FLOAT, "1", &settings.gamma, "0.5", "3");
    con.AddVar(CSF_SAVE, "name", CVAR_STRING, "'player'", &settings.name);
    con.AddVar(CSF_READONLY, "ro", CVAR_BYTE, "1");
    con.AddVar(CSF_DEVELOPER | CSF_LATCHED | CSF_LATCH_PENDING, "dev", CVAR_WORD, "2");
    con.AddVar("c", CVAR_CHAR, "x");
    con.AddVar("d", CVAR_DWORD, "7");
    con.AddStaticFunc("ints", Ints);
    con.AddStaticFunc("fl", Floats);
    con.AddStaticFunc("strings", Strings);
    con.AddStaticFunc("narrow", Narrow);
    // The unary plus turns the lambda into a plain function pointer, the same kind of argument as
    // the named functions above.
    con.AddStaticFunc(
        "sv_varchaged", +[] {});
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(std::vector<std::string>(std::begin(kSeeds), std::end(kSeeds)));
    cDebugSystem::AddChannel(26, "CONSOLE");
    cDebugSystem::OpenChannel(26, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declared outside the inner block so that the console is destroyed first, while the fields
    // bound to it still exist.
    tSettings settings;
    {
        cConsole con;
        Register(con, settings);
        const std::string text(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        // With <= the empty piece after a final newline runs too: "a\n" has size 2, so start
        // becomes 2 and an empty line is executed before start reaches 3. Empty input likewise
        // runs one empty line.
        while (start <= text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            // Each line goes through both entry points in turn, so the second meets the state the
            // first left, such as a variable that addvar has just made. A zero byte inside the
            // line ends it here, because only a C string is passed.
            con.RealExec(line.c_str());
            con.Exec(line.c_str(), 1);
            start = end + 1;
        }
        con.Update();
        con.Latch();
    }
    ConsoleStrFree(&settings.name);
    return 0;
}
