// cGameSave: the sections of a saved game and the all-or-nothing load.
#include "quorblet/game_save.h"

#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/entity_save.h"
#include "quorblet/log_channels.h"

namespace
{
// Writes a game as a magic number, a version and a section count, followed by sections with a name
// and a length, and loads it with a way back when a section fails. Each section is a pair of
// functions with a user pointer, and works on a stream holding its own bytes alone. Load splits
// the input into pieces, keeps the current state in memory and only then runs the loaders in
// order. Sections are matched by position and name, so saving and loading need the same list in
// the same order.
constexpr uint32_t kSaveMagic = 0x56415351; // "QSAV"
constexpr int32_t kSaveVersion = 1;
constexpr int kSectionNameBytes = 64;

int SaveScripts(cByteStream& stream, void*)
{
    return g_pClassManager ? g_pClassManager->Save(stream) : 1;
}

int LoadScripts(cByteStream& stream, void*)
{
    // SaveScripts writes nothing when there is no class manager, so an empty section counts as
    // loaded. Bytes without a class manager to read them are a failure.
    if (stream.GetSize() == 0) return 1;
    return g_pClassManager ? g_pClassManager->Load(stream) : 0;
}

int SaveManagerEntities(cByteStream& stream, void* manager)
{
    return SaveEntities(stream, *static_cast<cObjManager*>(manager));
}

int LoadManagerEntities(cByteStream& stream, void* manager)
{
    return LoadEntities(stream, *static_cast<cObjManager*>(manager));
}

int Failed(const char* what, const char* name)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "Game save: %s '%s'\n", what, name);
    return 0;
}
} // namespace

cGameSave::cGameSave(cObjManager& manager)
{
    m_sections.push_back({"scripts", &SaveScripts, &LoadScripts, nullptr});
    // The manager's address is kept for later calls, so the manager must outlive this object.
    m_sections.push_back({"entities", &SaveManagerEntities, &LoadManagerEntities, &manager});
}

void cGameSave::AddSection(const char* name, tSectionIO save, tSectionIO load, void* user)
{
    // New sections go in before the last one, which keeps the entities at the end: adding A and
    // then B gives scripts, A, B, entities.
    m_sections.insert(m_sections.end() - 1, {name, save, load, user});
}

int cGameSave::Save(cByteStream& stream)
{
    if (!stream.WriteDWord(kSaveMagic) || !stream.WriteInt32(kSaveVersion) ||
        !stream.WriteInt32(int32_t(m_sections.size())))
        return 0;
    for (const tSection& section : m_sections)
    {
        // The section is written to memory first because its length must stand ahead of its bytes.
        cByteStream bytes;
        if (!section.save(bytes, section.user))
            return Failed("cannot save the section", section.name.c_str());
        if (!stream.WriteString(section.name.c_str(), 0) || !stream.WriteInt32(int32_t(bytes.GetSize())) ||
            (bytes.GetSize() && !stream.Write(bytes.GetBuf(), int(bytes.GetSize()))))
            return 0;
    }
    return 1;
}

int cGameSave::ReadSections(cByteStream& stream, std::vector<std::string>& bytes) const
{
    if (stream.ReadDWord() != kSaveMagic || stream.ReadInt32() != kSaveVersion)
        return Failed("not a saved game", "");
    const int32_t count = stream.ReadInt32(-1);
    if (count != int32_t(m_sections.size())) return Failed("a section count that does not match", "");
    bytes.assign(m_sections.size(), std::string());
    for (const tSection& section : m_sections)
    {
        char name[kSectionNameBytes];
        if (!stream.ReadString(name, sizeof(name)) || section.name != name)
            return Failed("a missing section", section.name.c_str());
        const int32_t length = stream.ReadInt32(-1);
        // The length is checked against what is left before any memory is set aside for it. In a
        // stream of 100 bytes at position 90, 10 passes and 11 fails.
        if (length < 0 || int64_t(length) > int64_t(stream.GetSize()) - int64_t(stream.GetPos()))
            return Failed("a section cut short", name);
        std::string& piece = bytes[size_t(&section - m_sections.data())];
        piece.resize(size_t(length));
        if (length && !stream.Read(piece.data(), length)) return Failed("a section cut short", name);
    }
    return 1;
}

int cGameSave::LoadSections(const std::vector<std::string>& bytes, size_t count, size_t& failed)
{
    for (size_t i = 0; i < count; ++i)
    {
        // SetBuf takes a writable buffer, so the loader works on a copy and the kept pieces stay
        // as they were.
        std::string piece = bytes[i];
        cByteStream stream;
        stream.SetBuf(reinterpret_cast<uint8_t*>(piece.data()), int(piece.size()), -1);
        if (m_sections[i].load(stream, m_sections[i].user)) continue;
        failed = i;
        return Failed("cannot load the section", m_sections[i].name.c_str());
    }
    return 1;
}

int cGameSave::Load(cByteStream& stream)
{
    std::vector<std::string> loaded;
    if (!ReadSections(stream, loaded)) return 0;
    // What the game holds now, to put back when a later section fails.
    cByteStream current;
    std::vector<std::string> before;
    if (!Save(current)) return Failed("cannot keep the current state before loading", "");
    current.Rewind();
    if (!ReadSections(current, before)) return 0;
    size_t failed = 0;
    if (LoadSections(loaded, m_sections.size(), failed)) return 1;
    // The failed section left itself as it was; those before it are put back.
    size_t again = 0;
    // If section 2 failed, sections 0 and 1 are loaded again from the kept state. The outcome
    // changes nothing for the caller, as the load has failed either way.
    LoadSections(before, failed, again);
    return 0;
}
