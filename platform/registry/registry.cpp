/*
 * Carries out each registry call as a complete transaction on one root file. Open resolves the
 * file and key path, takes the lock and loads the hive; the call then works on that copy in
 * memory, and a change is written back with Save. Nothing is cached between calls, so each one
 * sees what other processes have written. The lock lives in tOpenedRoot and is dropped when the
 * call returns, after any Save.
 */
#include "registry/registry.h"

#include "registry/registry_hive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace platform::registry
{
namespace
{
// An unknown root gives null, which ends as EINVAL in Open.
const char* RootFileName(tRegistryRoot root)
{
    switch (root)
    {
    case kRegistryClassesRoot:
        return "classes_root.ini";
    case kRegistryCurrentUser:
        return "current_user.ini";
    case kRegistryLocalMachine:
        return "local_machine.ini";
    case kRegistryUsers:
        return "users.ini";
    default:
        return nullptr;
    }
}

bool RootFile(tRegistryRoot root, std::string& file)
{
    const char* name = RootFileName(root);
    if (!name) return false;
    // Only absolute folders count: a relative XDG_CONFIG_HOME is passed over for HOME, and without
    // an absolute HOME the call fails.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        file = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        file = std::string(home) + "/.config";
    else
        return false;
    file += "/quorblet7/registry/";
    file += name;
    return true;
}

// The key path without separators at either end; false when it is too long or has an empty part.
bool NormalKeyPath(const char* path, std::string& out)
{
    // The length is checked before trimming, so outer separators count towards the limit. "\A\B\"
    // becomes "A\B", while "A\\B" is refused for its empty part.
    if (!path || std::strlen(path) > kMaxKeyPath) return false;
    out = path;
    while (!out.empty() && out.front() == '\\')
        out.erase(0, 1);
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out.find("\\\\") == std::string::npos;
}

// The empty name is valid; only null and overlong names are refused.
bool ValidName(const char* name)
{
    return name && std::strlen(name) <= kMaxValueName;
}

// flock on "<root file>.lock" (the root file itself is replaced by every write): shared for a
// read, exclusive from the read to the rename of a write, so writers of other processes wait.
class cRootLock
{
public:
    cRootLock() = default;
    ~cRootLock()
    {
        if (m_fd >= 0) close(m_fd); // closing drops the lock
    }
    cRootLock(const cRootLock&) = delete;
    cRootLock& operator=(const cRootLock&) = delete;

    // A reader whose folder is missing or read-only goes on unlocked: nobody can write there.
    bool Take(const std::string& file, bool write)
    {
        if (write && !MakeFolders(file)) return false;
        m_fd = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return !write;
        // A signal can interrupt the wait for another process, so EINTR just waits again.
        while (flock(m_fd, write ? LOCK_EX : LOCK_SH) != 0)
            if (errno != EINTR) return false;
        return true;
    }

private:
    int m_fd = -1;
};

// One root file loaded for a call, with the key the call names.
struct tOpenedRoot
{
    std::string file;
    std::string path;
    cRootLock lock;
    cHive hive;
};

enum class eAccess
{
    kRead,
    kWrite,
};

int Open(tRegistryRoot root, const char* path, eAccess access, tOpenedRoot& opened)
{
    if (!RootFile(root, opened.file) || !NormalKeyPath(path, opened.path)) return EINVAL;
    // The lock comes before the load. Two writers loading the same old text first would each save
    // their own change, and the later rename would lose the earlier one.
    if (!opened.lock.Take(opened.file, access == eAccess::kWrite)) return EIO;
    if (!opened.hive.Load(opened.file)) return EIO;
    return 0;
}

// The root key always counts as existing, so it is added on first need; any other missing key
// gives null.
tKey* FindOrRootKey(tOpenedRoot& opened)
{
    tKey* key = opened.hive.FindKey(opened.path);
    if (!key && opened.path.empty()) key = &opened.hive.AddKey("");
    return key;
}
} // namespace

int CreateKey(tRegistryRoot root, const char* path)
{
    tOpenedRoot opened;
    if (const int error = Open(root, path, eAccess::kWrite, opened)) return error;
    bool changed = false;
    // Walks the path from the top: "A\B\C" tries "A", then "A\B", then the whole path, where find
    // returns npos and ends the loop. An empty path skips the loop.
    for (size_t end = 0; end != std::string::npos && !opened.path.empty();)
    {
        end = opened.path.find('\\', end + 1);
        const std::string part = opened.path.substr(0, end);
        if (opened.hive.FindKey(part)) continue;
        opened.hive.AddKey(part);
        changed = true;
    }
    // The file is not rewritten when every key was already there.
    return changed ? opened.hive.Save(opened.file) : 0;
}

int OpenKey(tRegistryRoot root, const char* path)
{
    tOpenedRoot opened;
    if (const int error = Open(root, path, eAccess::kRead, opened)) return error;
    return opened.path.empty() || opened.hive.FindKey(opened.path) ? 0 : ENOENT;
}

int SetValue(tRegistryRoot root, const char* path, const char* name, uint32_t type, const void* data,
             size_t size)
{
    if (!ValidName(name) || size > kMaxValueSize || (size && !data)) return EINVAL;
    tOpenedRoot opened;
    if (const int error = Open(root, path, eAccess::kWrite, opened)) return error;
    tKey* key = FindOrRootKey(opened);
    if (!key) return ENOENT;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    tValue* value = cHive::FindValue(*key, name);
    // A new value takes the caller's spelling of the name; an existing one keeps its own, since
    // names match without regard to case.
    if (!value) value = &key->values.emplace_back(tValue{name, 0, {}});
    value->type = type;
    value->bytes.assign(bytes, bytes + size);
    return opened.hive.Save(opened.file);
}

int QueryValue(tRegistryRoot root, const char* path, const char* name, uint32_t* type, void* data,
               size_t* size)
{
    if (!ValidName(name) || (data && !size)) return EINVAL;
    tOpenedRoot opened;
    if (const int error = Open(root, path, eAccess::kRead, opened)) return error;
    tKey* key = opened.hive.FindKey(opened.path);
    const tValue* value = key ? cHive::FindValue(*key, name) : nullptr;
    if (!value) return ENOENT;
    if (type) *type = value->type;
    if (!size) return 0;
    // The capacity must be saved before *size is overwritten: a 10-byte value with room for 4 sets
    // *size to 10, returns ERANGE and leaves data untouched.
    const size_t room = *size;
    *size = value->bytes.size();
    if (!data) return 0;
    if (value->bytes.size() > room) return ERANGE;
    if (!value->bytes.empty()) std::memcpy(data, value->bytes.data(), value->bytes.size());
    return 0;
}

int DeleteValue(tRegistryRoot root, const char* path, const char* name)
{
    if (!ValidName(name)) return EINVAL;
    tOpenedRoot opened;
    if (const int error = Open(root, path, eAccess::kWrite, opened)) return error;
    tKey* key = opened.hive.FindKey(opened.path);
    const tValue* value = key ? cHive::FindValue(*key, name) : nullptr;
    if (!value) return ENOENT;
    // FindValue returns a pointer into this same vector, so subtracting its start gives the index
    // to erase.
    key->values.erase(key->values.begin() + (value - key->values.data()));
    return opened.hive.Save(opened.file);
}
} // namespace platform::registry
