// cModelAnimPak: clips by part, their key block, and the pack file.
#include "quorblet/anim_pak.h"

#include "anim_record.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model_file.h"

#include <strings.h>

// Keeps animation clips in one list per part, together with the byte block that holds their keys,
// and reads and writes both as a chunked file. While clips are loaded or saved the pack is set as
// the canvas, through which controls turn key offsets into pointers and back. Clips point into the
// block, so the block is read before them and they are destroyed before it is emptied. A load that
// fails after the header leaves the pack without clips or keys.
QB_REGISTER_MODEL_CLASS(cModelAnimPak, "ModelAnimPak", nullptr, 32, 8);

namespace
{
constexpr const char* TYPE_NAME = "animation pak";
constexpr int LIST_STEP = 16;

// Replaces an owned string. Null and empty values are both stored as null, which is also how the
// destructor frees the texts.
void SetText(char*& text, const char* value)
{
    if (text) cDebugSystem::SafeFree(text);
    text = value && *value ? cDebugSystem::sstrdup_dbg(value) : nullptr;
}

// The canvas for the time of a load or save.
struct tCanvasScope
{
    // The destructor ends the canvas on every way out, including the early returns of LoadClips.
    // Copies are barred because each would end it once more.
    explicit tCanvasScope(cModelAnimPak* pack) { cModelAnim::SetAnimCanvas(pack); }
    ~tCanvasScope() { cModelAnim::ClearAnimCanvas(); }
    tCanvasScope(const tCanvasScope&) = delete;
    tCanvasScope& operator=(const tCanvasScope&) = delete;
};
} // namespace

cModelAnimPak::~cModelAnimPak()
{
    // The clips go while the block member still exists; it is destroyed only after this body.
    DestroyClips();
    SetText(m_szName, nullptr);
    SetText(m_sz1stPersonFile, nullptr);
}

// The pack owns its clips and lists. With the part count back at 0 a second call does nothing.
void cModelAnimPak::DestroyClips()
{
    for (int part = 0; part < m_nParts; ++part)
    {
        for (int i = m_pParts[part]->GetLast(); i >= 0; --i)
            (*m_pParts[part])[i]->Destroy();
        delete m_pParts[part];
        m_pParts[part] = nullptr;
    }
    m_nParts = 0;
}

void cModelAnimPak::SetName(const char* name)
{
    SetText(m_szName, name);
}

void cModelAnimPak::Set1stPersonFile(const char* name)
{
    SetText(m_sz1stPersonFile, name);
}

// Takes over the clip on success; on 0 it stays with the caller. Lists are made for the parts in
// between as well: adding to part 3 of a pack with one part creates lists 1, 2 and 3.
int cModelAnimPak::AddAnim(uint16_t part, cModelAnim* clip)
{
    if (part >= MAX_PARTS) return 0;
    for (; m_nParts <= part; ++m_nParts)
        m_pParts[m_nParts] = new tClipList(LIST_STEP, LIST_STEP);
    m_pParts[part]->Add(clip);
    return 1;
}

// Finds the clip by identity, not by name; NO_ANIM when the part does not hold it.
uint16_t cModelAnimPak::GetAnimIndex(uint16_t part, const cModelAnim* clip) const
{
    for (int i = 0; i < GetAnimCount(part); ++i)
        if (GetAnim(part, i) == clip) return static_cast<uint16_t>(i);
    return NO_ANIM;
}

// The first match without regard to case. Unnamed clips are passed over, and a null name finds
// nothing.
uint16_t cModelAnimPak::GetAnimIndexByName(uint16_t part, const char* name) const
{
    for (int i = 0; name && i < GetAnimCount(part); ++i)
    {
        const char* own = GetAnim(part, i)->GetName();
        if (own && strcasecmp(own, name) == 0) return static_cast<uint16_t>(i);
    }
    return NO_ANIM;
}

void cModelAnimPak::SetScale(const tVect3& scale)
{
    for (int part = 0; part < m_nParts; ++part)
        for (int i = 0; i < GetAnimCount(part); ++i)
            GetAnim(part, i)->SetScale(scale);
}

// Const although the keys change, since they are reached through the clip pointers. A second call
// undoes the first, which Save relies on.
void cModelAnimPak::ConvertClips() const
{
    for (int part = 0; part < m_nParts; ++part)
        for (int i = 0; i < GetAnimCount(part); ++i)
            GetAnim(part, i)->ConvertBEndian();
}

int cModelAnimPak::LoadClip(cModelFileLoad* file, uint16_t part)
{
    uint16_t base = NO_ANIM;
    if (file->Read(&base, 1) != 1) return 0;
    const int read = GetAnimCount(part);
    // A base must already be in the list of the same part: with 2 clips read only 0 and 1 are
    // valid. A clip therefore cannot be its own base.
    if (base != NO_ANIM && base >= read)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Animation pak %s: base clip %d of part %d not read yet\n",
                                PakName(), base, part);
        return 0;
    }
    cModelAnim* clip = ReadAnimObject<cModelAnim>(file);
    if (!clip) return 0;
    if (base != NO_ANIM) clip->SetBaseAnim(GetAnim(part, base));
    // Added only once fully read, so a clip that fails is in no list and is destroyed here.
    if (clip->Load(file) && AddAnim(part, clip)) return 1;
    clip->Destroy();
    return 0;
}

int cModelAnimPak::LoadClips(cModelFileLoad* file)
{
    const tCanvasScope canvas(this);
    uint8_t parts = 0;
    if (file->Read(&parts, 1) != 1) return 0;
    if (parts > MAX_PARTS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Animation pak %s: %d parts, at most %d\n", PakName(), parts,
                                MAX_PARTS);
        return 0;
    }
    for (uint16_t part = 0; part < parts; ++part)
    {
        uint16_t count = 0;
        // A clip takes at least 3 bytes, 2 for its base index and 1 for the length of its class
        // name, so a count of 1000 with fewer than 3000 bytes left is refused before any clip is
        // made.
        if (file->Read(&count, 1) != 1 || count * 3u > file->GetRemaining()) return 0;
        for (int i = 0; i < count; ++i)
            if (!LoadClip(file, part)) return 0;
    }
    return 1;
}

int cModelAnimPak::Load(cModelFileLoad* file)
{
    DestroyClips();
    m_block.Resize(0);
    if (file->CheckHeader(MODEL_ANIM_PAK_SIGNATURE, MODEL_ANIM_PAK_VERSION, PakName(), TYPE_NAME, m_nCRC) !=
        MODEL_HEADER_OK)
        return ANIM_PAK_BAD_HEADER;
    int result = file->ReadString(m_sz1stPersonFile) ? ANIM_PAK_OK : ANIM_PAK_TRUNCATED;
    bool clipsRead = false;
    // Runs until the end chunk or the first failure. Without a readable chunk, the end of the file
    // counts as truncated and anything else as damaged.
    for (uint16_t id = 0; result == ANIM_PAK_OK && id != MCT_END;)
    {
        id = file->BeginChunk();
        if (id == MCT_INVALID)
        {
            result = file->Eof() ? ANIM_PAK_TRUNCATED : ANIM_PAK_DAMAGED;
            break;
        }
        if (id == MCT_BYTES)
        {
            // Clips already point into the block: it must not move.
            if (clipsRead || !ReadByteBlock(file, m_block)) result = ANIM_PAK_DAMAGED;
        }
        else if (id == MCT_CLIPS)
        {
            // Set before the clips are read, so a byte block that follows is refused even if this
            // chunk held no clips.
            clipsRead = true;
            if (!LoadClips(file)) result = ANIM_PAK_DAMAGED;
        }
        else if (id != MCT_END)
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid chunk in animation pak file %s: %x\n",
                                    PakName(), id);
        // Also reached for unknown chunks, which are logged and do not fail the load.
        file->EndChunk();
    }
    if (result == ANIM_PAK_TRUNCATED)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Unexpected end of file in animation pak %s\n", PakName());
    if (result != ANIM_PAK_OK)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Animation pak %s is damaged and was not loaded\n",
                                PakName());
        DestroyClips();
        m_block.Resize(0);
        return result;
    }
    // The block was read as raw bytes in the file's order.
    if (cModelFileSave::IsBigEndian()) ConvertClips();
    return ANIM_PAK_OK;
}

int cModelAnimPak::Save(const char* path, const char* name, unsigned crc) const
{
    cModelFileSave* file = cModelFileSaveStd::Create(path);
    if (!file) return 0;
    file->WriteHeader(MODEL_ANIM_PAK_SIGNATURE, MODEL_ANIM_PAK_VERSION, name, crc);
    file->WriteString(m_sz1stPersonFile);
    const bool bigEndian = cModelFileSave::IsBigEndian();
    // Must come before the block is written, as the swap happens in the block itself.
    if (bigEndian) ConvertClips();
    file->BeginChunk(MCT_BYTES);
    WriteByteBlock(file, m_block);
    file->EndChunk();
    {
        // Clips need the canvas to store their key pointers as offsets. The cast is there because
        // the canvas is set from a non-const pack.
        const tCanvasScope canvas(const_cast<cModelAnimPak*>(this));
        file->BeginChunk(MCT_CLIPS);
        file->Write(static_cast<uint8_t>(m_nParts));
        for (int part = 0; part < m_nParts; ++part)
        {
            const int count = GetAnimCount(part);
            file->Write(static_cast<uint16_t>(count));
            for (int i = 0; i < count; ++i)
            {
                const cModelAnim* clip = GetAnim(part, i);
                const uint16_t base = clip->GetBaseAnim()
                                          ? GetAnimIndex(static_cast<uint16_t>(part), clip->GetBaseAnim())
                                          : NO_ANIM;
                // A base has to be in the clip's own part. To load again it must also stand
                // earlier in the list, as LoadClip accepts only clips already read.
                QB_ASSERT((base == NO_ANIM && clip->GetBaseAnim() == nullptr) ||
                          (base < count && clip->GetBaseAnim() != nullptr));
                file->Write(base);
                clip->Save(file);
            }
        }
        file->EndChunk();
        file->BeginChunk(MCT_END);
    }
    // The keys stay in use in the machine's order.
    if (bigEndian) ConvertClips();
    // Write errors are not checked one by one but asked for once here, before the file object is
    // destroyed.
    const int ok = !file->HasFailed();
    file->Destroy();
    return ok;
}
