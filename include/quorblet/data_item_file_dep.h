// cDataItemFile_Dep: the build-dependency file of the tools. It records what a built file was made
// from: groups ("dep_group" nodes) of file items, each a file's path and its time when recorded:
// the group's root source ("root_file"), further sources ("source_file") and the targets made
// ("target_file"). A group verifies when every recorded file still has its recorded time. The
// names, dates and sizes of the sources fold into a 32-bit CRC a tool can keep with its output.
#pragma once

#include "quorblet/data_item_file.h"

#include <cstdint>

class cDataItemFile_Dep : public cDataItemFile
{
public:
    // Declares the keys.
    cDataItemFile_Dep();
    virtual ~cDataItemFile_Dep() = default;

    // The header keys, "dep_group" (a node), "dep_version" (an integer the tool keeps) and the
    // three file-item keys (a date and a path).
    void Declare();

    // A new empty group appended to the node.
    cDataItemNode* CreateGroup(cDataItemNode& node);
    // The first group among the node's children whose root file is exactly the path, or null.
    static cDataItemNode* GetGroup(const cDataItemNode& node, const char* rootPath);
    // The node's file item of the path when there is one (unchanged), else a new item of the key
    // with the path's current time, appended. Null when the key is not a file-item key.
    cDataItemCustom* CreateFileItem(cDataItemNode& node, const char* key, const char* path);
    // Starts both CRCs afresh with the path and records it as the root file.
    void CreateSourceRoot(cDataItemNode& node, const char* path);
    // Records a source, folding it into the source CRC when addCrc is set.
    void CreateSource(cDataItemNode& node, const char* path, int addCrc);
    void CreateTarget(cDataItemNode& node, const char* path);

    // The first file item among the node's children recording the path, or null.
    static cDataItemCustom* GetFileItem(const cDataItemNode& node, const char* path);
    static cDataItem* GetSourceRoot(const cDataItemNode& node);
    static int IsGroup(const cDataItem* item);
    static int IsSource(const cDataItem* item);
    // 1 for a "root_file", "source_file" or "target_file" item holding a date and a path.
    static int IsFileItem(const cDataItem* item);

    // 1 when the file still has its recorded time; else 0 with a line on "MESHMAN".
    static int VerifyFileItem(const cDataItem& item);
    // 1 when every file item of the group and of its nested groups verifies; stops at the first
    // that does not. Other items are not files and are left alone.
    static int VerifyGroup(const cDataItemNode& node);

    void ResetSourceCRC() { m_nSourceCRC = m_nRootCRC; }
    uint32_t GetSourceCRC() const { return m_nSourceCRC; }
    void AddSourceCRC(const char* path) { m_nSourceCRC = GetFileCrc(path, m_nSourceCRC); }

    // Folds "date(...) name(...) size(...)" of the file into the CRC register (0 starts it at
    // 0xFFFFFFFF; no final inversion). Depends on the file's name, time and size only.
    static uint32_t GetFileCrc(const char* path, uint32_t crc);

private:
    uint32_t m_nRootCRC = 0;
    uint32_t m_nSourceCRC = 0;
};
