// Root keys and value types of the settings registry. The numbers are the ones games store and
// pass, so they keep their documented values.
#pragma once

#include <cstdint>

using tRegistryRoot = uint32_t;

constexpr tRegistryRoot kRegistryClassesRoot = 0x80000000u;
constexpr tRegistryRoot kRegistryCurrentUser = 0x80000001u;
constexpr tRegistryRoot kRegistryLocalMachine = 0x80000002u;
constexpr tRegistryRoot kRegistryUsers = 0x80000003u;

constexpr uint32_t kRegistryTypeNone = 0;
constexpr uint32_t kRegistryTypeString = 1;
constexpr uint32_t kRegistryTypeExpandString = 2;
constexpr uint32_t kRegistryTypeBinary = 3;
constexpr uint32_t kRegistryTypeDword = 4;
constexpr uint32_t kRegistryTypeDwordBigEndian = 5;
constexpr uint32_t kRegistryTypeMultiString = 7;
constexpr uint32_t kRegistryTypeQword = 11;
