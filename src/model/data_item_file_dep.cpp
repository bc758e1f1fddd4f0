// Build-dependency files: groups of recorded files, their verification and the source CRC.
#include "quorblet/data_item_file_dep.h"

#include "quorblet/model_log.h"

#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>

namespace
{
constexpr const char* GROUP_KEY = "dep_group";
// Declare must register each name listed here, because CreateFileItem turns an accepted key
// directly into a custom item and writes to its two columns.
constexpr const char* FILE_KEYS[] = {"root_file", "source_file", "target_file"};

// Reads column 1 of the first row. Text comparisons on the result need IsFileItem to have passed
// first, since that is where a null path is rejected.
const char* PathOf(const cDataItem& item)
{
    return DataItemText(&item, 1, 0);
}

// Both casts are unchecked, so the item must already have passed IsFileItem, which proves that
// column 0 is a date.
long RecordedTimeOf(const cDataItem& item)
{
    const auto& row = static_cast<const cDataItemCustom&>(item);
    return static_cast<const cDataItemDate*>(row.GetSubItem(0))->Get(0);
}

std::string DateText(long time)
{
    cDataItemDate date("date");
    date.Set(time, 0);
    return date.GetString(0);
}

// A missing path and anything that is not a regular file, such as a directory, count as size 0.
long FileSize(const char* path)
{
    struct stat info
    {
    };
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    // Sizes are capped so that the cast to int in GetFileCrc keeps the value: a file of 3221225472
    // bytes is reported as 2147483647.
    return info.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<long>(info.st_size);
}
} // namespace

cDataItemFile_Dep::cDataItemFile_Dep()
{
    Declare();
}

void cDataItemFile_Dep::Declare()
{
    DeclareHeader();
    cDataItemDefPool& pool = GetDefPool();
    pool.AddItemDef(GROUP_KEY, cDataItem::NODE, cDataItem::UNKNOWN);
    pool.AddItemDef("dep_version", cDataItem::INT, cDataItem::UNKNOWN);
    // The column order is a contract: date in column 0, path in column 1. RecordedTimeOf, PathOf
    // and CreateFileItem address the columns by these numbers.
    for (const char* key : {"source_file", "root_file", "target_file"})
        pool.AddItemDef(key, cDataItem::DATE, cDataItem::STRING, cDataItem::UNKNOWN);
}

int cDataItemFile_Dep::IsGroup(const cDataItem* item)
{
    return item && item->GetType() == cDataItem::NODE && std::strcmp(item->GetName(), GROUP_KEY) == 0;
}

int cDataItemFile_Dep::IsSource(const cDataItem* item)
{
    return IsFileItem(item) && std::strcmp(item->GetName(), "source_file") == 0;
}

// Tests the type before casting, then the date column, the path and finally the key. The other
// methods rely on this check before they compare paths or read times.
int cDataItemFile_Dep::IsFileItem(const cDataItem* item)
{
    if (!item || item->GetType() != cDataItem::CUSTOM) return 0;
    const auto* row = static_cast<const cDataItemCustom*>(item);
    const cDataItem* date = row->GetSubItem(0);
    if (!date || date->GetType() != cDataItem::DATE || !PathOf(*item)) return 0;
    for (const char* key : FILE_KEYS)
        if (std::strcmp(item->GetName(), key) == 0) return 1;
    return 0;
}

// GetGroup can find the new group only after CreateSourceRoot has put a root file into it.
cDataItemNode* cDataItemFile_Dep::CreateGroup(cDataItemNode& node)
{
    return static_cast<cDataItemNode*>(node.Add(GetDefPool().CreateItem(GROUP_KEY)));
}

// A group is identified by the path of its root file. Only direct children are searched, groups
// without a valid root are passed over, and a null rootPath finds nothing.
cDataItemNode* cDataItemFile_Dep::GetGroup(const cDataItemNode& node, const char* rootPath)
{
    for (int i = 0; i < node.GetItemCount(); ++i)
    {
        cDataItem* child = node.Get(i);
        if (!IsGroup(child)) continue;
        const cDataItem* root = GetSourceRoot(*static_cast<cDataItemNode*>(child));
        if (root && rootPath && std::strcmp(PathOf(*root), rootPath) == 0)
            return static_cast<cDataItemNode*>(child);
    }
    return nullptr;
}

cDataItemCustom* cDataItemFile_Dep::GetFileItem(const cDataItemNode& node, const char* path)
{
    for (int i = 0; i < node.GetItemCount(); ++i)
    {
        cDataItem* child = node.Get(i);
        if (IsFileItem(child) && path && std::strcmp(PathOf(*child), path) == 0)
            return static_cast<cDataItemCustom*>(child);
    }
    return nullptr;
}

cDataItem* cDataItemFile_Dep::GetSourceRoot(const cDataItemNode& node)
{
    cDataItem* root = node.Get("root_file");
    return IsFileItem(root) ? root : nullptr;
}

// A path is recorded once per node, whatever its key. If "a.h" is already there as a source,
// asking for it as a target returns the source row with its old time. An unknown key or a null
// path adds nothing and gives null.
cDataItemCustom* cDataItemFile_Dep::CreateFileItem(cDataItemNode& node, const char* key, const char* path)
{
    if (cDataItemCustom* recorded = GetFileItem(node, path)) return recorded;
    bool fileKey = false;
    for (const char* known : FILE_KEYS)
        fileKey = fileKey || (key && std::strcmp(key, known) == 0);
    if (!fileKey || !path) return nullptr;
    // Declared by this class as a date and a path.
    auto* item = static_cast<cDataItemCustom*>(GetDefPool().CreateItem(key));
    // The file's time at this moment becomes the reference that VerifyFileItem later compares
    // with.
    static_cast<cDataItemDate*>(item->GetSubItem(0))->Set(GetFileTime(path), 0);
    static_cast<cDataItemString*>(item->GetSubItem(1))->Set(path, 0);
    return static_cast<cDataItemCustom*>(node.Add(item));
}

void cDataItemFile_Dep::CreateSourceRoot(cDataItemNode& node, const char* path)
{
    // Restarts both CRCs from the root file alone, so whatever m_nSourceCRC held before this call
    // is lost.
    m_nRootCRC = m_nSourceCRC = GetFileCrc(path, 0);
    CreateFileItem(node, "root_file", path);
}

void cDataItemFile_Dep::CreateSource(cDataItemNode& node, const char* path, int addCrc)
{
    if (addCrc) AddSourceCRC(path);
    CreateFileItem(node, "source_file", path);
}

void cDataItemFile_Dep::CreateTarget(cDataItemNode& node, const char* path)
{
    CreateFileItem(node, "target_file", path);
}

int cDataItemFile_Dep::VerifyFileItem(const cDataItem& item)
{
    if (!IsFileItem(&item)) return 0;
    const char* path = PathOf(item);
    const long recorded = RecordedTimeOf(item);
    const long current = GetFileTime(path);
    // Only an exact match passes: an older file time counts as a change just like a newer one.
    if (current == recorded) return 1;
    if (current)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "%s %s changed at %s\n", DateText(recorded).c_str(), path,
                                DateText(current).c_str());
    else
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "%s %s doesn't exist\n", DateText(recorded).c_str(), path);
    return 0;
}

// Descends into child nodes and stops at the first file that fails, so at most one mismatch is
// logged per call. Items that are neither nodes nor file items are ignored, and an empty node
// verifies.
int cDataItemFile_Dep::VerifyGroup(const cDataItemNode& node)
{
    for (int i = 0; i < node.GetItemCount(); ++i)
    {
        const cDataItem* child = node.Get(i);
        if (!child) continue;
        if (child->GetType() == cDataItem::NODE)
        {
            if (!VerifyGroup(*static_cast<const cDataItemNode*>(child))) return 0;
        }
        else if (IsFileItem(child) && !VerifyFileItem(*child))
        {
            return 0;
        }
    }
    return 1;
}

// The sum covers a text made of the file's time, name and size, not its contents, so a new file
// time alone changes it. Passing an earlier result as crc continues that sum, while 0 starts a new
// one.
uint32_t cDataItemFile_Dep::GetFileCrc(const char* path, uint32_t crc)
{
    if (crc == 0) crc = 0xFFFFFFFFu;
    if (!path || !*path) return crc;
    const char* name = path;
    // Both separators count, so "a/b\c.max" is reduced to "c.max" and moving a file to another
    // directory leaves its name part unchanged.
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    const time_t time = static_cast<time_t>(GetFileTime(path));
    tm fields{};
    char date[64] = {};
    // UTC keeps the text independent of the local time zone. The newline that asctime_r appends is
    // part of the summed text, so trimming it would change the results.
    if (!gmtime_r(&time, &fields) || !asctime_r(&fields, date)) date[0] = 0;
    char text[cDataItemFile::PATH_SIZE + 128];
    std::snprintf(text, sizeof(text), "date(%s) name(%s) size(%d)", date, name,
                  static_cast<int>(FileSize(path)));
    for (const char* c = text; *c; ++c)
    {
        crc ^= static_cast<unsigned char>(*c);
        // One step of the reflected CRC-32: the subtraction yields all ones when the low bit is
        // set and zero otherwise, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}
