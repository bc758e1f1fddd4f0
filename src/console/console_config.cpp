// The configuration file: console command lines, run at start-up and written by Save.
#include "quorblet/console.h"

#include "console/console_text_form.h"
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr unsigned short kDefaultReadMode = 0x101;
constexpr int kLineBufferSize = 2048;
constexpr int kLineLimit = 2047; // the reader keeps room for the terminator
constexpr int kTypeNameSize = 32;

// A char in the quoted form, which reads back as the character whatever variables exist when it
// is loaded (a bare one would read as the value of a variable of that name).
template <int Size> void QuoteCharacter(char (&value)[Size])
{
    const char character[2] = {value[0], '\0'};
    ConsoleTextWriteEscaped(value, Size, character);
}
} // namespace

void cConsole::Load(const char* path)
{
    if (!path || !*path || !fileManager) return;
    cFile* file = fileManager->Open(path, kDefaultReadMode);
    if (!file) return;
    while (file->GetPos() < file->GetSize())
    {
        const int64_t before = file->GetPos();
        char line[kLineBufferSize] = {};
        if (file->ReadStr(line, kLineLimit) > 0) RunLine(line, kFileLimits);
        if (file->GetPos() <= before) break; // a reader that cannot move on would loop here forever
    }
    fileManager->Close(file);
}

void cConsole::Save(const char* path)
{
    if (!path || !*path) return;
    FILE* stream = PakFopen(path, "wt");
    if (!stream) return;
    for (int i = 0; i < m_slots.Count(); ++i)
    {
        cConsoleSlot* slot = m_slots[i];
        if (slot->GetType() != CONSOLE_SLOT_VAR || !slot->IsFlagSet(CSF_SAVE)) continue;
        auto* var = static_cast<cConsoleVar*>(slot);
        char typeName[kConsoleValueSize] = "";
        char value[kLineBufferSize] = "";
        var->PrintType(typeName);
        var->Print(value);
        // A char prints bare unless it needs the escaped form already.
        if (std::strcmp(typeName, "char") == 0 && value[0] && !value[1]) QuoteCharacter(value);
        PakFprintf(stream, "addvar %s %.*s; %s = %s\n", var->GetName(), kTypeNameSize - 1, typeName,
                   var->GetName(), value);
    }
    PakFclose(stream);
}
