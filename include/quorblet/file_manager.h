// cFileManager: the read-only virtual file system, reached through the global fileManager.
#pragma once

#include "quorblet/file.h"

class cFileSource;
class cFolderSource;
template <class T> class cList;

// An ordered list of mounted sources: folders and, found inside them, ".ARC" archives and zip
// packs. Names are case-insensitive with '\' (or '/') separators, relative to each source's
// root; "..", where it would leave the root, and names with a drive are never found. The first
// source that has a name opens it. Names with the extension "MTP" open as multi-files.
// Game thread only; the listing and path results are shared buffers overwritten by the next call.
class cFileManager
{
public:
    // zipExtension: files of a mounted folder whose names contain it are mounted as zip packs.
    explicit cFileManager(const char* zipExtension = ".zip", int value = 2,
                          const char* secondExtension = ".kzp");
    virtual ~cFileManager();
    cFileManager(const cFileManager&) = delete;
    cFileManager& operator=(const cFileManager&) = delete;

    // Mounts the folder path (the first one becomes the install folder), then the archives and
    // zip packs inside it. front nonzero puts them before everything mounted so far.
    void AddHomeDirectory(const char* path, int front);
    // Deletes every source.
    void Release();

    // The file or null ("file '%s' not found" on the PAK channel); give it back with Close.
    cFile* Open(const char* path, unsigned short mode);
    void Close(cFile*& file);
    int FileExists(const char* name);
    // Names containing the pattern (a plain substring of the normalised name), source by source.
    char* FindFirst(const char* pattern);
    char* FindNext();

    // Install folder joined with name: name normalised (upper case, '\'), the folder as mounted.
    char* GetFullPath(const char* name);
    // Install folder joined with name as given.
    char* GetInstallPath(const char* name);
    // prefix followed by one more than the highest number found after as many characters as the
    // prefix has in the names of folder's files with that extension, then "." and the extension.
    char* CreateFileName(const char* folder, const char* prefix, const char* extension);

    // While set, every file opened is reported as read outside a multi-file.
    void SetMultiFile(int on) { m_bMultiFile = on; }
    // Called with the normalised name of every file opened.
    void SetOpenCallBack(void (*callBack)(const char*)) { m_pOpenCallBack = callBack; }

protected:
    void InitFreeLists();
    void PurgeFreeLists();

private:
    template <class tPackSource>
    void MountPacks(cFolderSource* folder, const char* pattern, int front, int& insertAt);
    void AddSource(cFileSource* source, int front, int& insertAt);
    cFile* OpenMultiFile(const char* name);
    void ReportOpened(cFile* file, const char* name, unsigned short mode);
    char* JoinHome(const char* name);

    int m_nFolderValue;
    char m_szZipExtension[10];
    char m_szSecondExtension[10];
    cList<cFileSource*>* m_pSources;
    int m_nSearchIndex = 0;
    char m_szSearchPattern[256] = "";
    unsigned char m_bRestartSearch = 0;
    char m_szHome[256] = "";
    char m_szResult[4096] = "";
    int m_bMultiFile = 0;
    void (*m_pOpenCallBack)(const char*) = nullptr;
    bool m_bOpeningMultiFile = false;
};

extern cFileManager* fileManager;

// Creates fileManager and puts "DonePakFileManager" on the shutdown list. Before any file opens.
void InitPakFileManager(const char* zipExtension, int value);
void DonePakFileManager();
