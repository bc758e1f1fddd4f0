// Stand-in for the system registry: one INI-style file per root key under the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), "quorblet7/registry/<root>.ini".
// Keys are '\'-separated paths and, like value names, compare without regard to ASCII case.
// Values keep their type and bytes. Every call returns 0 or an errno value.
#pragma once

#include "quorblet/registry.h"

#include <cstddef>
#include <cstdint>

namespace platform::registry
{
constexpr size_t kMaxKeyPath = 512;       // characters of a key path
constexpr size_t kMaxValueName = 255;     // characters of a value name
constexpr size_t kMaxValueSize = 65536;   // bytes of one value
constexpr size_t kMaxFileSize = 16 << 20; // a larger root file is refused whole

// Creates the key and every key above it; opening an existing key succeeds too.
int CreateKey(tRegistryRoot root, const char* path);
// 0 when the key exists (the empty path names the root itself), ENOENT otherwise.
int OpenKey(tRegistryRoot root, const char* path);
// Sets a value of an existing key.
int SetValue(tRegistryRoot root, const char* path, const char* name, uint32_t type, const void* data,
             size_t size);
// Reads a value: size is the buffer size on entry and the value's size on return; ERANGE when
// the buffer is too small (type and size still given). data may be null to ask for the size.
int QueryValue(tRegistryRoot root, const char* path, const char* name, uint32_t* type, void* data,
               size_t* size);
int DeleteValue(tRegistryRoot root, const char* path, const char* name);
} // namespace platform::registry
