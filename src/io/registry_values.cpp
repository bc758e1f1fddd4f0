// The exported registry helpers over the platform's registry stand-in.
#include "quorblet/debug_system.h"
#include "quorblet/io_tool.h"

#include "io/file_constants.h"
#include "registry/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace reg = platform::registry;

namespace
{
void LogOpenFailure()
{
    cDebugSystem::SendToLog(io::kAppChannel, "Registry error: unable to open registry !\n");
}

// Logs a failed value call; 1 when there was none.
int Report(int error)
{
    if (error == 0) return 1;
    // The format has no newline because TranslateError ends its text with one.
    cDebugSystem::SendToLog(io::kAppChannel, "Registry error #%i : %s", error, TranslateError(error));
    return 0;
}

// The text with its terminating zero, as the value's bytes.
int SetText(tRegistryRoot root, const char* path, const char* name, uint32_t type, const char* text)
{
    // "abc" is stored as 4 bytes; a null text becomes a value of 0 bytes.
    const size_t size = text ? std::strlen(text) + 1 : 0;
    return Report(reg::SetValue(root, path, name, type, text, size));
}

// Joins key path and subkey; false when the result is longer than a key path may be.
bool JoinKeyPath(const char* keyPath, const char* subKey, char* out)
{
    // snprintf returns the length the whole path would have, so a cut path shows up as a length
    // above kMaxKeyPath; one of exactly kMaxKeyPath still fits, thanks to the extra byte for the
    // zero. A null part counts as empty, but the backslash stays.
    const int length =
        std::snprintf(out, reg::kMaxKeyPath + 1, "%s\\%s", keyPath ? keyPath : "", subKey ? subKey : "");
    return length >= 0 && static_cast<size_t>(length) <= reg::kMaxKeyPath;
}
} // namespace

// Needs keyPath to exist already and creates only the joined subkey, unlike the overload without
// subKey, which creates keyPath itself. Gives 1 on success and 0 after logging a failure.
int SetRegVal(tRegistryRoot root, const char* keyPath, const char* subKey, const char* name, uint32_t type,
              const char* text)
{
    if (reg::OpenKey(root, keyPath) != 0)
    {
        LogOpenFailure();
        return 0;
    }
    char joined[reg::kMaxKeyPath + 1];
    // The join is tested first so that a cut path never reaches CreateKey, which would then make
    // the wrong key.
    if (!JoinKeyPath(keyPath, subKey, joined) || reg::CreateKey(root, joined) != 0)
    {
        cDebugSystem::SendToLog(io::kAppChannel, "Registry error: unable create key !\n");
        return 0;
    }
    return SetText(root, joined, name, type, text);
}

int SetRegVal(tRegistryRoot root, const char* keyPath, const char* name, uint32_t type, const char* text)
{
    if (reg::CreateKey(root, keyPath) != 0)
    {
        LogOpenFailure();
        return 0;
    }
    return SetText(root, keyPath, name, type, text);
}

int SetRegVal(const char* keyPath, const char* name, const char* text)
{
    return SetRegVal(kRegistryLocalMachine, keyPath, name, kRegistryTypeString, text);
}

int GetRegVal(tRegistryRoot root, const char* keyPath, const char* name, uint32_t* type, void* data,
              uint32_t* size)
{
    if (reg::OpenKey(root, keyPath) != 0)
    {
        LogOpenFailure();
        return 0;
    }
    size_t bytes = size ? *size : 0;
    const int error = reg::QueryValue(root, keyPath, name, type, data, size ? &bytes : nullptr);
    // On input *size is the room in data, on output the byte count from QueryValue. ERANGE stores
    // the count too, though the call still returns 0; after other errors *size keeps its old
    // value.
    if (size && (error == 0 || error == ERANGE)) *size = static_cast<uint32_t>(bytes);
    return Report(error);
}

int GetRegVal(const char* keyPath, const char* name, void* data, uint32_t* size)
{
    return GetRegVal(kRegistryLocalMachine, keyPath, name, nullptr, data, size);
}

int GetRegValA(tRegistryRoot root, const char* keyPath, const char* name, uint32_t* type, char* text,
               uint32_t size)
{
    // EINVAL goes through Report so that bad arguments are logged like a failed query.
    if (!text || size == 0) return Report(EINVAL);
    if (reg::OpenKey(root, keyPath) != 0)
    {
        LogOpenFailure();
        return 0;
    }
    // Text values are kept in the system's own narrow encoding: no conversion on the way out.
    size_t bytes = size;
    const int error = reg::QueryValue(root, keyPath, name, type, text, &bytes);
    // The zero is added only where a byte is left: 5 bytes read with size 8 set text[5]. A value
    // written by SetText brings its own zero.
    if (error == 0 && bytes < size) text[bytes] = '\0';
    return Report(error);
}

int DelRegVal(tRegistryRoot root, const char* keyPath, const char* name)
{
    if (reg::OpenKey(root, keyPath) != 0)
    {
        LogOpenFailure();
        return 0;
    }
    return Report(reg::DeleteValue(root, keyPath, name));
}

int DelRegVal(const char* keyPath, const char* name)
{
    return DelRegVal(kRegistryLocalMachine, keyPath, name);
}
