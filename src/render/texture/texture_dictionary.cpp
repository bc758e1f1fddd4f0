// cTextureManager: texture dictionaries (multi-files of textures), the blocks that carry the
// dictionaries and the memory and created textures across a device reset, canonical names, and
// the dump of texture files.
#include "quorblet/texture_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"
#include "quorblet/render.h"
#include "render/device/reset_block.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

namespace
{
// Index, loading source, flags: the words of a dictionary record beside its name.
constexpr unsigned kDictionaryRecordWords = 3 * 4;
// Index, loading source, flags, width, height and the pixel pointer of a texture record.
constexpr unsigned kTextureRecordBytes = 5 * 4 + sizeof(void*);

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Decides which textures go into the texture block. GetPrecacheSize and both passes of Precache
// rely on this one test, so size, count and records agree. Dictionary textures are left out
// because they travel in the dictionary block.
bool SavedInTextureBlock(const cTexture* texture)
{
    const _tRenderTextureLoadingSource source = texture->GetLoadingSourceType();
    return !(texture->GetFlags() & TEXTURE_DICTIONARY) &&
           (source == TEXTURE_SOURCE_MEMORY || source == TEXTURE_SOURCE_EMPTY);
}

// The index recorded for the dictionary texture whose canonical name matches, or -1.
int RecordedIndex(const unsigned char* records, const char* canonical)
{
    cResetBlockReader in(records);
    const int count = in.Take<int>();
    for (int i = 0; i < count; ++i)
    {
        const int index = in.Take<int>();
        // Loading source and flags are not needed here, but they must be taken to reach the next
        // record. The order of the reads mirrors PrecacheDictionary.
        in.Take<int>();
        const char* name = in.TakeString();
        in.Take<unsigned>();
        if (std::strcmp(name, canonical) == 0) return index;
    }
    return -1;
}

// name with '/' separators, when it stays below the folder it is joined to: relative, without a
// drive and without "..".
bool PathBelow(const char* name, std::string& out)
{
    out.clear();
    while (IsSeparator(*name))
        ++name;
    // A colon anywhere in the name is refused, not just one after a drive letter.
    if (std::strchr(name, ':')) return false;
    std::string part;
    // The terminator is treated like a separator, so the last part is handled inside the loop too.
    // Empty parts and "." are dropped: "\maps//./a.tga" becomes "maps/a.tga".
    for (const char* at = name;; ++at)
    {
        if (*at && !IsSeparator(*at))
        {
            part += *at;
            continue;
        }
        if (part == "..") return false;
        if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
        part.clear();
        if (!*at) break;
    }
    return !out.empty();
}

bool CopyFileTo(cFile* file, const std::string& destination)
{
    FILE* stream = PakFopen(destination.c_str(), "wb");
    if (!stream) return false;
    char piece[65536];
    bool written = true;
    // Pieces of at most 64 KB keep the count within an int. A short write clears the flag and ends
    // the loop, and the stream is closed either way.
    for (int64_t got; written && (got = file->Read(piece, sizeof piece)) > 0;)
        written = PakFwrite(piece, 1, static_cast<int>(got), stream) == got;
    PakFclose(stream);
    return written;
}
} // namespace

// --- dictionaries ---

void cTextureManager::LoadTextureDictionary(const char* path, const unsigned char* restoreData)
{
    if (!fileManager || !path) return;
    cFile* file = fileManager->Open(path, FILE_MODE_READ);
    if (!file) return;
    cDebugSystem::SendToLog(0, " === Texture Dictionary '%s' ===\n", path);
    auto* dictionary = dynamic_cast<cMultiFile*>(file);
    if (!dictionary) cDebugSystem::SendToLog(0, "'%s' is not a texture dictionary\n", path);
    const char* base = path + std::strlen(path);
    // Walks back to just after the last separator. For "data/ui/hud.dic" the folder is "data/ui/",
    // so the entry "icon.tga" is loaded as "data/ui/icon.tga". A path without a separator gives an
    // empty folder.
    while (base > path && !IsSeparator(base[-1]))
        --base;
    const std::string folder(path, base);
    int loaded = 0;
    // LoadNext moves to the next entry, whose contents are then read through the same file object.
    // If the file is no multi-file the loop does not run, but the file is still closed.
    while (const char* entry = dictionary ? dictionary->LoadNext() : nullptr)
        loaded += LoadFromDictionary(file, (folder + entry).c_str(), restoreData) >= 0 ? 1 : 0;
    fileManager->Close(file);
    // A dictionary is listed only if it added a texture, so loading it again while all its
    // textures are present makes no second entry. The list owns this copy of the path, which
    // UnloadTextureDictionary frees.
    if (loaded > 0) m_pDictionaries->Add(cDebugSystem::sstrdup_dbg(path));
}

int cTextureManager::LoadFromDictionary(cFile* file, const char* fullName, const unsigned char* restoreData)
{
    int index = -1;
    if (restoreData)
    {
        index = RecordedIndex(restoreData, GetTextureName(fullName));
        if (index < 0) return -1;
    }
    // An index of -1 leaves the choice of position to TakePosition; a recorded index asks for the
    // texture's old place.
    index = PrecacheTexture(file, fullName, index);
    if (index < 0) return -1;
    cTexture* texture = (*m_pTextures)[index];
    // The flag moves the texture from the texture block's responsibility to the dictionary
    // block's.
    texture->SetFlags(texture->GetFlags() | TEXTURE_DICTIONARY);
    if (file->GetPos() != file->GetSize())
        cDebugSystem::SendToLog(0, "texture '%s' was not propperly read\n", fullName);
    return index;
}

// Drops the path from the list, so the dictionary is no longer saved for a reset. Textures already
// loaded from it are not touched. The path is compared without regard to case.
void cTextureManager::UnloadTextureDictionary(const char* name)
{
    for (int i = 0; i < m_pDictionaries->Count(); ++i)
    {
        if (strcasecmp((*m_pDictionaries)[i], name) != 0) continue;
        cDebugSystem::SafeFree((*m_pDictionaries)[i]);
        m_pDictionaries->Remove(i);
        return;
    }
    cDebugSystem::SendToLog(0, "Texture dictionary '%s' not found!\n", name);
}

int cTextureManager::PrecacheTexture(cFile* file, const char* name, int index)
{
    // Copied at once, because GetTextureName returns a shared buffer that its next call
    // overwrites.
    const std::string canonical = GetTextureName(name);
    // The first texture of a name wins; a later entry with the same canonical name is not loaded.
    if (GetTextureIndex(canonical.c_str()) >= 0) return -1;
    if (index >= 0 && GetTexture(index))
    {
        // The recorded position is taken: keep the texture there rather than lose it.
        QB_ASSERT(GetTexture(index) == nullptr);
        return -1;
    }
    cTexture* texture = cTexture::m_pInstanceFunction();
    if (!texture) return -1;
    texture->SetName(canonical.c_str());
    texture->SetLoadingSourceType(TEXTURE_SOURCE_FILE);
    texture->SetScale(1.0f);
    texture->Load(file, canonical.c_str());
    // A dictionary texture holds no reference until someone loads it by name.
    texture->DecRef();
    index = TakePosition(index);
    PlaceTexture(texture, index);
    return index;
}

// Makes one key from the different spellings of a name: the extension becomes ".TGA" and letters
// go to upper case, while separators stay as they are. "ui/play.png" becomes "UI/PLAY.TGA", and
// null becomes ".TGA". The result is valid until the next call.
const char* cTextureManager::GetTextureName(const char* name)
{
    static std::string canonical;
    canonical = name ? name : "";
    size_t filePart = canonical.size();
    while (filePart > 0 && !IsSeparator(canonical[filePart - 1]))
        --filePart;
    const size_t dot = canonical.rfind('.');
    // A dot in a folder name is no extension: in "set.v2/play" the last dot lies before the file
    // part, so nothing is cut.
    if (dot != std::string::npos && dot >= filePart) canonical.erase(dot);
    canonical += ".TGA";
    for (char& c : canonical)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return canonical.c_str();
}

// --- the dictionary block ---

unsigned cTextureManager::GetPrecacheDictionarySize() const
{
    unsigned size = 4 + 4;
    for (int i = 0; i < m_pDictionaries->Count(); ++i)
        size += static_cast<unsigned>(std::strlen((*m_pDictionaries)[i])) + 1;
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        if (texture && (texture->GetFlags() & TEXTURE_DICTIONARY))
            size += kDictionaryRecordWords + static_cast<unsigned>(std::strlen(texture->GetName())) + 1;
    }
    return size;
}

void cTextureManager::PrecacheDictionary(unsigned char* block) const
{
    cResetBlockWriter out(block);
    out.Put(m_pDictionaries->Count());
    for (int i = 0; i < m_pDictionaries->Count(); ++i)
        out.PutString((*m_pDictionaries)[i]);
    // Counted in a pass of its own because the number goes in front of the records.
    int count = 0;
    for (int i = 0; i < m_pTextures->Count(); ++i)
        if ((*m_pTextures)[i] && ((*m_pTextures)[i]->GetFlags() & TEXTURE_DICTIONARY)) ++count;
    out.Put(count);
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        if (!texture || !(texture->GetFlags() & TEXTURE_DICTIONARY)) continue;
        out.Put(i);
        out.Put(static_cast<int>(texture->GetLoadingSourceType()));
        out.PutString(texture->GetName());
        out.Put(texture->GetFlags());
    }
}

void cTextureManager::RestoreDictionary(const unsigned char* block)
{
    cResetBlockReader in(block);
    const int count = in.Take<int>();
    const char* first = reinterpret_cast<const char*>(in.At());
    // The texture records lie behind all the paths, so a first pass steps over the paths to find
    // them. The second pass walks the paths again from the start and gives every dictionary the
    // same records. The block must stay in place throughout, as the paths are read straight from
    // it.
    for (int i = 0; i < count; ++i)
        in.TakeString();
    const unsigned char* records = in.At();
    for (int i = 0; i < count; ++i, first += std::strlen(first) + 1)
        LoadTextureDictionary(first, records);
}

// --- the texture block: memory and created textures (file textures come back with shaders) ---

unsigned cTextureManager::GetPrecacheSize() const
{
    unsigned size = 4 + 4 + 4;
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        // With 8-byte pointers a record takes 28 bytes plus the name and its terminator, so
        // "A.TGA" needs 34.
        if (texture && SavedInTextureBlock(texture))
            size += kTextureRecordBytes + static_cast<unsigned>(std::strlen(texture->GetName())) + 1;
    }
    return size;
}

void cTextureManager::Precache(unsigned char* block) const
{
    cResetBlockWriter out(block);
    int count = 0;
    for (int i = 0; i < m_pTextures->Count(); ++i)
        if ((*m_pTextures)[i] && SavedInTextureBlock((*m_pTextures)[i])) ++count;
    out.Put(count);
    out.Put(m_fScale);
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        if (!texture || !SavedInTextureBlock(texture)) continue;
        out.Put(i);
        out.Put(static_cast<int>(texture->GetLoadingSourceType()));
        out.PutString(texture->GetName());
        out.Put(texture->GetFlags());
        // The pointer is saved, not the pixels, so the memory behind it must remain valid until
        // Restore has loaded the texture.
        out.Put(texture->GetMemoryLoadSource());
        out.Put(texture->GetWidth());
        out.Put(texture->GetHeight());
    }
}

void cTextureManager::Restore(const unsigned char* block)
{
    cResetBlockReader in(block);
    const int count = in.Take<int>();
    m_fScale = in.Take<float>();
    const float deviceMemory =
        render ? static_cast<float>(render->GetCapability().word[RENDER_CAP_TEXTURE_MEMORY]) : 0.0f;
    // Shrinks textures when the recorded load amount exceeds the scaled device memory: a saved
    // scale of 0.5, memory of 64 and an amount of 128 give 0.25. The result is capped at 1, and an
    // amount of zero gives 1 instead of a division by zero.
    const float scale =
        m_nLoadMemoryAmount
            ? std::min(1.0f, m_fScale * deviceMemory / static_cast<float>(m_nLoadMemoryAmount))
            : 1.0f;
    for (int i = 0; i < count; ++i)
    {
        // All fields of a record are taken before any decision to skip it; otherwise the next
        // record would be read from the wrong place. The order is that of Precache.
        const int index = in.Take<int>();
        const auto source = static_cast<_tRenderTextureLoadingSource>(in.Take<int>());
        const char* name = in.TakeString();
        const unsigned flags = in.Take<unsigned>();
        const auto* pixels = in.Take<const unsigned*>();
        const int width = in.Take<int>();
        const int height = in.Take<int>();
        if (GetTexture(index)) continue; // the position was filled again before the restore
        cTexture* texture = cTexture::m_pInstanceFunction();
        if (!texture) continue;
        texture->SetName(name);
        texture->SetLoadingSourceType(source);
        texture->SetFlags(flags);
        texture->SetMemoryLoadSource(pixels);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetScale(scale);
        // This Load takes no file and works from the description, so source, flags, pixels, size
        // and scale have to be set beforehand.
        texture->Load();
        PlaceTexture(texture, TakePosition(index));
    }
}

// --- dump ---

void cTextureManager::DumpTexturesFiles(const char* prefix) const
{
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        // Textures without a file behind them, or without a name, have nothing to copy.
        if (!texture || texture->GetLoadingSourceType() != TEXTURE_SOURCE_FILE || !*texture->GetName())
            continue;
        // The lookup function may write up to TEXTURE_PATH_SIZE bytes here.
        char path[TEXTURE_PATH_SIZE] = "";
        cFile* file = nullptr;
        if (cTexture::m_pTextureExistsFunction(texture->GetName(), path) && fileManager)
            file = fileManager->Open(path, FILE_MODE_READ);
        if (!file)
        {
            cDebugSystem::SendToLog(0, "Couldn't load texture '%s'\n", texture->GetName());
            continue;
        }
        std::string below;
        // Joined without adding a separator, so a prefix that names a folder must end in one:
        // "dump/" and "maps/a.tga" give "dump/maps/a.tga".
        const std::string destination =
            std::string(prefix ? prefix : "") + (PathBelow(path, below) ? below : "");
        std::error_code ignored;
        // The error code keeps a failure here from throwing. If the folder is missing afterwards,
        // opening the destination fails and that is logged.
        if (!below.empty())
            std::filesystem::create_directories(std::filesystem::path(destination).parent_path(), ignored);
        cDebugSystem::SendToLog(0, "dump '%s'\n", destination.c_str());
        if (below.empty() || !CopyFileTo(file, destination))
            cDebugSystem::SendToLog(0, "error while saving '%s'\n", destination.c_str());
        fileManager->Close(file);
    }
}
