// cGameSave: a saved game as a file of named sections: the script world ("scripts"), whatever
// the game adds (object physics: Save/LoadPhysManagerSection of the manager the entities' bodies
// belong to, ...), and the manager's entities ("entities") last, each saved
// and loaded by its owner in that order. A load reads the whole file first; a section must leave
// itself as it was when it fails (the entities do), and the sections loaded before it are put
// back from a save of the current state made just before, so a failed load leaves the game as
// it was. The console commands "save NAME" and "load NAME" write
// and read "NAME.sav" in the game's home folder.
#pragma once

#include "quorblet/class.h"

#include <cstdint>
#include <string>
#include <vector>

class cByteStream;
class cConsole;
class cObjManager;

class cGameSave : public cClass
{
public:
    using tSectionIO = int (*)(cByteStream& stream, void* user);

    explicit cGameSave(cObjManager& manager);
    cGameSave(const cGameSave&) = delete;
    cGameSave& operator=(const cGameSave&) = delete;

    // A section saved and loaded before the entities (after those added earlier).
    void AddSection(const char* name, tSectionIO save, tSectionIO load, void* user);

    int Save(cByteStream& stream);
    int Load(cByteStream& stream);
    // NAME: letters, digits, '_' and '-' only; the file is "NAME.sav". 1 when written or read.
    int SaveFile(const char* name);
    int LoadFile(const char* name);
    // "save NAME" and "load NAME".
    void AddCommands(cConsole& console);

private:
    struct tSection
    {
        std::string name;
        tSectionIO save;
        tSectionIO load;
        void* user;
    };

    // Each section's bytes by position in m_sections; 0 for a damaged file.
    int ReadSections(cByteStream& stream, std::vector<std::string>& bytes) const;
    // Loads the first count sections; failed: the one that failed.
    int LoadSections(const std::vector<std::string>& bytes, size_t count, size_t& failed);
    void CmdSave(const char* name);
    void CmdLoad(const char* name);

    std::vector<tSection> m_sections;
};
