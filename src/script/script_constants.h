// Sizes of the script system's tables, lists and hashes, gathered in one place.
#pragma once

namespace script
{
// Class manager: object table and container list, their free slots, names, auto-update list.
constexpr int kObjectTableCapacity = 128;
constexpr int kObjectTableGrow = 16;
constexpr int kFreeSlotsCapacity = 100;
constexpr int kFreeSlotsGrow = 20;
constexpr int kObjectNameBuckets = 16;
constexpr int kAutoUpdateCapacity = 32;
constexpr int kAutoUpdateGrow = 16;

// Registry of engine classes, its name hash, export key lists, the "ScrExport" allocator.
constexpr int kRegistryCapacity = 1;
constexpr int kRegistryGrow = 1;
constexpr int kClassNameBuckets = 39;
constexpr int kExportListCapacity = 1;
constexpr int kExportListGrow = 1;
constexpr int kExportBlockSize = 4096;
constexpr int kExportAlignment = 4;

// Contexts of object records, and of the machine.
constexpr int kRecordStackWords = 256;
constexpr int kRecordScopeCapacity = 4;
// Scope lists grow by 16 entries, not one at a time: a script that keeps registering values in
// one scope would otherwise copy the whole list on every entry.
constexpr int kRecordScopeGrow = 16;
constexpr int kMachineStackSize = 128;

// Stack pool chunk registries.
constexpr int kChunkRegistryCapacity = 4;
constexpr int kChunkRegistryGrow = 4;

// Containers' child lists.
constexpr int kChildListCapacity = 2;
constexpr int kChildListGrow = 2;

// Class records: their lists and name hashes.
constexpr int kRecordListCapacity = 4;
constexpr int kRecordListGrow = 4;
constexpr int kRecordHashBuckets = 4;

// String tables.
constexpr int kStrTableCapacity = 16;
constexpr int kStrTableGrow = 16;
constexpr int kStrTableHashBuckets = 64;
constexpr int kStrTableClearedBuckets = 39;
} // namespace script
