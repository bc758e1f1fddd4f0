// cTextureManager: the cache by name with reference counts, lookups inside load batches,
// validation against the device, the global scale, controllers and the memory reports.
#include "quorblet/texture_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cstring>
#include <string>

// Keeps textures in a list whose positions are the indices callers hold, so a removed texture
// leaves a null slot that a later load may take. A load looks the name up first and adds a
// reference if the texture is there; otherwise it creates, fills and places a new one. Deleting
// drops a reference and empties the slot when none is left. While a load batch is open, placed
// indices are also noted in a second list that name lookups search first. The scale setting and
// the memory sums walk the texture list, while controllers have a list of their own.
cTextureManager* textureManager = nullptr;

namespace
{
constexpr int kTextureListCapacity = 2048;
constexpr int kTextureListGrow = 256;
constexpr int kIndexListSize = 256;
constexpr int kSmallListSize = 16;

// Device-parameter words holding the pixel format of each texture kind (flags & 7): plain, with
// alpha, target, target with alpha, cube, cube with alpha, cube target, cube target with alpha.
constexpr int kFormatWord[8] = {9, 8, 14, 12, 11, 10, 18, 16};
// The z-buffer format of each kind; 0 for the kinds that are no targets.
constexpr int kZBufferWord[8] = {0, 0, 15, 13, 0, 0, 19, 17};
constexpr int kBumpWord = 20;
constexpr int kLuminanceBumpWord = 21;
// The longest file name a cube map's list may hold.
constexpr size_t kCubeFaceNameLength = 255;

// Empties the list from its end but keeps the list object, because m_pCurrentLoad points to the
// same object as m_pIndices and must stay usable.
void EmptyList(cList<int>& list)
{
    while (list.Count() > 0)
        list.RemoveFast(list.GetLast());
}

bool ExistsOrLog(const char* name)
{
    if (cTexture::m_pTextureExistsFunction(name, nullptr)) return true;
    cDebugSystem::SendToLog(0, "Couldn't load texture '%s'\n", name);
    return false;
}

// A cube map lists up to six file names separated by white space; one that exists is enough.
bool AnyCubeFaceExists(const char* names)
{
    const char* at = names;
    for (int face = 0; face < 6; ++face)
    {
        // White space is skipped before the end test, so blanks after the last name don't count as
        // another, empty name.
        at += std::strspn(at, " \t\r\n");
        if (!*at) break;
        const size_t length = std::strcspn(at, " \t\r\n");
        // A longer name is tested by its first 255 characters, yet the position moves on by the
        // full length, so the cut-off rest is not taken for the next name.
        const std::string word(at, std::min(length, kCubeFaceNameLength));
        at += length;
        if (ExistsOrLog(word.c_str())) return true;
    }
    return false;
}
} // namespace

cTextureManager::cTextureManager()
    : m_pTextures(new cList<cTexture*>(kTextureListCapacity, kTextureListGrow)),
      m_pDictionaries(new cList<char*>(kSmallListSize, kSmallListSize)),
      m_pControllers(new cList<cTextureController*>(kSmallListSize, kSmallListSize))
{
    CreateBuffers();
}

cTextureManager::~cTextureManager()
{
    // DeleteAll needs the lists and leaves new, empty ones behind; those are what the deletes
    // below release.
    DeleteAll();
    DestroyBuffers();
    delete m_pTextures;
    delete m_pControllers;
    delete m_pDictionaries;
}

// --- loading ---

int cTextureManager::LoadTexture(_tRenderTextureLoadingSource source, unsigned flags, const char* name,
                                 const unsigned* pixels, int width, int height, int validate)
{
    if (!name) name = "";
    // A name that is already cached passes validation at once, so the device and file tests apply
    // to new textures only.
    if (validate && !CheckValidation(source, flags, name)) return -1;
    const int present = GetTextureIndex(name);
    if (present >= 0)
    {
        cTexture* texture = (*m_pTextures)[present];
        const unsigned old = texture->GetFlags();
        // New flag bits are merged only into a texture that is no target and did not come from a
        // file. The last test asks whether flags adds anything: old 1 with flags 3 gives 3 and
        // goes on, old 3 with flags 1 stays 3 and changes nothing.
        if (!(old & TEXTURE_TARGET) && texture->GetLoadingSourceType() != TEXTURE_SOURCE_FILE &&
            (old | flags) != old)
        {
            texture->SetFlags(old | flags);
            if (!(old & TEXTURE_DICTIONARY)) texture->Reload();
        }
        // A hit adds a reference, which DeleteTexture takes back, so each user of a shared name
        // releases it once.
        texture->AddRef();
        return present;
    }
    // Called only for files not yet cached, before the texture exists; m_pReleaseCallBack is its
    // counterpart when the last reference goes.
    if (source == TEXTURE_SOURCE_FILE && m_pLoadCallBack) m_pLoadCallBack(name, m_pCallBackUserData);
    cTexture* texture = cTexture::m_pInstanceFunction();
    if (!texture) return -1;
    // Load takes no arguments, so name, flags, pixels, size, source and scale must all be set
    // before it is called.
    texture->SetName(name);
    texture->SetFlags(flags);
    texture->SetMemoryLoadSource(pixels);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetLoadingSourceType(source);
    texture->SetScale(std::min(m_fScale, 1.0f));
    texture->Load();
    const int index = TakePosition(-1);
    PlaceTexture(texture, index);
    return index;
}

int cTextureManager::LoadLightMap(const unsigned* pixels, int width, int height)
{
    cDebugSystem::SendToLog(0, "Lightmap loading from memory not supported!\n");
    return -1;
}

// The first free position, or (index >= 0) that position with the list extended up to it.
int cTextureManager::TakePosition(int index)
{
    // Reusing the lowest empty slot means that an index may name a different texture once its
    // first owner has been removed.
    if (index < 0)
    {
        for (int i = 0; i < m_pTextures->Count(); ++i)
            if (!(*m_pTextures)[i]) return i;
        return m_pTextures->AddIndex(nullptr);
    }
    // Pads with nulls: a count of 3 and index 5 add three entries, so that position 5 exists.
    while (m_pTextures->Count() <= index)
        m_pTextures->Add(nullptr);
    return index;
}

// Counterpart of RemoveAt: together they keep m_nTextures equal to the number of filled slots.
// Inside a batch the index is also recorded, so that FindIn can meet it before the full scan.
void cTextureManager::PlaceTexture(cTexture* texture, int index)
{
    (*m_pTextures)[index] = texture;
    ++m_nTextures;
    if (m_pCurrentLoad) m_pCurrentLoad->Add(index);
}

// --- releasing and lookup ---

void cTextureManager::DeleteTexture(int index)
{
    // This index is accepted silently, so holders of no texture may release it; other indices
    // without a texture are logged.
    if (index == TEXTURE_NONE_INDEX) return;
    cTexture* texture = GetTexture(index);
    if (!texture)
    {
        cDebugSystem::SendToLog(0, "DeleteTexture: no texture at index %d\n", index);
        return;
    }
    // DecRef returns the references left, and the texture lives on until that is 0.
    if (texture->DecRef() != 0) return;
    // The callback needs the texture's name, so it must run before RemoveAt destroys the texture.
    if (texture->GetLoadingSourceType() == TEXTURE_SOURCE_FILE && m_pReleaseCallBack)
        m_pReleaseCallBack(texture->GetName(), m_pCallBackUserData);
    RemoveAt(index);
}

void cTextureManager::DeleteTexture(const char* name)
{
    const int index = GetTextureIndex(name);
    if (index >= 0) DeleteTexture(index);
}

// The slot must be filled. It is set to null and not taken out of the list, since that would shift
// the indices of the textures behind it. Remaining references cause a warning only; the texture is
// destroyed all the same, which lets DeleteAll clear everything.
void cTextureManager::RemoveAt(int index)
{
    cTexture* texture = (*m_pTextures)[index];
    if (texture->GetRef() > 0)
        cDebugSystem::SendToLog(0, "Warning: Texture (%s) still has (%d) references!\n", texture->GetName(),
                                texture->GetRef());
    texture->Destroy();
    (*m_pTextures)[index] = nullptr;
    --m_nTextures;
}

// The list holds texture indices, and the result is such an index, not a position in the list. An
// entry whose slot has been emptied since reads as null and is passed over.
int cTextureManager::FindIn(const cList<int>& order, const char* name) const
{
    for (int i = 0; i < order.Count(); ++i)
    {
        const cTexture* texture = GetTexture(order[i]);
        if (texture && std::strcmp(texture->GetName(), name) == 0) return order[i];
    }
    return -1;
}

int cTextureManager::GetTextureIndex(const char* name) const
{
    if (!name) return -1;
    // A miss in the batch falls through to the full scan, so the batch list shortens the search
    // for recent loads without deciding whether a name is found.
    if (m_pCurrentLoad)
        if (const int index = FindIn(*m_pCurrentLoad, name); index >= 0) return index;
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        if (texture && std::strcmp(texture->GetName(), name) == 0) return i;
    }
    return -1;
}

// Null stands both for an index out of range and for an empty slot; the forwarding methods below
// turn it into 0 or do nothing.
cTexture* cTextureManager::GetTexture(int index) const
{
    return index >= 0 && index < m_pTextures->Count() ? (*m_pTextures)[index] : nullptr;
}

int cTextureManager::GetTextureBpp(int index) const
{
    const cTexture* texture = GetTexture(index);
    return texture ? texture->GetBpp() : 0;
}

int cTextureManager::Lock(int index, const tRenderRect<int>* rect, void** bits, int* pitch)
{
    cTexture* texture = GetTexture(index);
    return texture ? texture->Lock(rect, bits, pitch, 0, 0) : 0;
}

int cTextureManager::Unlock(int index)
{
    cTexture* texture = GetTexture(index);
    return texture ? texture->Unlock() : 0;
}

int cTextureManager::GetLocked(int index) const
{
    const cTexture* texture = GetTexture(index);
    return texture ? texture->GetLocked() : 0;
}

void cTextureManager::ReloadTexture(int index)
{
    if (cTexture* texture = GetTexture(index)) texture->Reload();
}

int cTextureManager::CheckValidation(_tRenderTextureLoadingSource source, unsigned flags,
                                     const char* name) const
{
    if (GetTextureIndex(name) >= 0) return 1;
    // Without a renderer all words are 0, so the format test below fails and only cached names
    // validate.
    static const tRenderParam kNoDevice{};
    const tRenderParam& params = render ? render->GetParams() : kNoDevice;
    // The low three flag bits pick the entry in both tables: kind 2 needs word 14 for its format
    // and word 15 for its z-buffer.
    const int kind = static_cast<int>(flags & 7);
    if (!params.word[kFormatWord[kind]]) return 0;
    // The table entry is tested before it serves as an index, because its 0 means no target and
    // must not lead to reading word 0.
    if ((flags & TEXTURE_TARGET_ZBUFFER) && !(kZBufferWord[kind] && params.word[kZBufferWord[kind]]))
        return 0;
    if ((flags & TEXTURE_BUMP) && !params.word[kBumpWord]) return 0;
    if ((flags & TEXTURE_BUMP_LUMINANCE) && !params.word[kLuminanceBumpWord]) return 0;
    // Other sources have no file to look for, so passing the device tests is enough.
    if (source != TEXTURE_SOURCE_FILE) return 1;
    if (!name || !*name) return 0;
    return (flags & TEXTURE_CUBE ? AnyCubeFaceExists(name) : ExistsOrLog(name)) ? 1 : 0;
}

// Takes textures whose count is already 0 and lowers no count itself. Removing during the loop
// skips nothing, as RemoveAt keeps the list's length.
void cTextureManager::ReleaseUnusedTextures()
{
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        if (texture && texture->GetRef() == 0) RemoveAt(i);
    }
}

void cTextureManager::DeleteAll()
{
    for (int i = 0; i < m_pTextures->Count(); ++i)
        if ((*m_pTextures)[i]) RemoveAt(i);
    // RemoveAt leaves null slots, so a new list is what brings the count back to 0 and lets
    // indices start over.
    delete m_pTextures;
    m_pTextures = new cList<cTexture*>(kTextureListCapacity, kTextureListGrow);
    for (int i = 0; i < m_pDictionaries->Count(); ++i)
        cDebugSystem::SafeFree((*m_pDictionaries)[i]);
    delete m_pDictionaries;
    m_pDictionaries = new cList<char*>(kSmallListSize, kSmallListSize);
    // The recorded indices would otherwise name whatever is later loaded into the same positions.
    if (m_pCurrentLoad) EmptyList(*m_pCurrentLoad);
    // Controllers are not deleted here, only counted: they may still refer to textures that have
    // just been destroyed.
    if (const int left = m_pControllers->Count())
        cDebugSystem::SendToLog(0, "%d texture controllers were not released, this could lead to a crash!\n",
                                left);
}

// --- settings ---

void cTextureManager::SetScale(float scale)
{
    if (scale == m_fScale) return;
    // The stored scale stays between 0.1 and 1: a request for 3 is kept as 1, and 0.05 as 0.1.
    m_fScale = std::clamp(scale, 0.1f, 1.0f);
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        cTexture* texture = (*m_pTextures)[i];
        if (!texture || texture->GetLoadingSourceType() != TEXTURE_SOURCE_FILE) continue;
        texture->SetScale(m_fScale);
        texture->Reload();
    }
}

// --- load batches ---

void cTextureManager::BeginTextureLoad()
{
    // Only the outermost call opens the batch; nested calls just raise the depth and share its
    // list.
    if (m_nLoadNesting++ == 0) m_pCurrentLoad = m_pIndices;
}

void cTextureManager::EndTextureLoad()
{
    // A call without a matching begin returns before the decrement, so the depth can't drop below
    // 0. At depth 2 the first end leaves 1 and keeps the list, and the second closes the batch.
    if (m_nLoadNesting == 0 || --m_nLoadNesting > 0) return;
    if (m_pCurrentLoad) EmptyList(*m_pCurrentLoad);
    m_pCurrentLoad = nullptr;
}

void cTextureManager::CreateBuffers()
{
    m_pIndices = new cList<int>(kIndexListSize, kIndexListSize);
    // DestroyBuffers clears the current list but not the depth, so a batch that is still open
    // continues here with the new list.
    if (m_nLoadNesting > 0) m_pCurrentLoad = m_pIndices;
}

void cTextureManager::DestroyBuffers()
{
    delete m_pIndices;
    m_pIndices = nullptr;
    m_pCurrentLoad = nullptr;
}

// --- controllers ---

void cTextureManager::RemoveTextureController(cTextureController* controller)
{
    for (int i = 0; i < m_pControllers->Count(); ++i)
    {
        if ((*m_pControllers)[i] != controller) continue;
        m_pControllers->RemoveFast(i);
        return;
    }
}

cTextureController* cTextureManager::GetTextureController(int position) const
{
    return position >= 0 && position < m_pControllers->Count() ? (*m_pControllers)[position] : nullptr;
}

// If several controllers share a texture, the first in the list is returned.
cTextureController* cTextureManager::GetTextureController(const cTexture* texture) const
{
    for (int i = 0; i < m_pControllers->Count(); ++i)
        if ((*m_pControllers)[i]->GetTexture() == texture) return (*m_pControllers)[i];
    return nullptr;
}

void cTextureManager::Update(float timeStep)
{
    for (int i = 0; i < m_pControllers->Count(); ++i)
        (*m_pControllers)[i]->Update(timeStep);
}

// --- reports ---

unsigned cTextureManager::GetTexturesMemory() const
{
    unsigned sum = 0;
    for (int i = 0; i < m_pTextures->Count(); ++i)
        if (const cTexture* texture = (*m_pTextures)[i]) sum += texture->GetMemorySize();
    return sum;
}

// Unlike GetTexturesMemory, this counts file textures only and sums their original sizes.
unsigned cTextureManager::GetTexturesSize() const
{
    unsigned sum = 0;
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        if (texture && texture->GetLoadingSourceType() == TEXTURE_SOURCE_FILE)
            sum += texture->GetMemoryOriginalSize();
    }
    return sum;
}

unsigned cTextureManager::GetLightMapSize() const
{
    unsigned sum = 0;
    for (int i = 0; i < m_pTextures->Count(); ++i)
    {
        const cTexture* texture = (*m_pTextures)[i];
        if (texture && (texture->GetFlags() & TEXTURE_LIGHTMAP)) sum += texture->GetMemorySize();
    }
    return sum;
}
