// cModelAnimPak: an animation pack, clips grouped by body part (at most four) with the one key
// block all their key arrays live in, and its file ("FBAF", version 0x411): header, the
// first-person model file, then the chunks MCT_BYTES (the block) and MCT_CLIPS (the clips), which
// must come in that order.
//
// A damaged pack loads as no pack: every clip read is destroyed and the block emptied. Clip
// records carry no length, so an unknown class, a broken record, a base index naming a clip not
// read yet or more than four parts fail the whole pack.
#pragma once

#include "quorblet/byte_block.h"
#include "quorblet/list.h"
#include "quorblet/model_replicator.h"
#include "quorblet/vector.h"

#include <cstdint>

class cModelAnim;
class cModelFileLoad;

// What cModelAnimPak::Load found. The load entry point decides which are fatal.
enum eAnimPakLoad
{
    ANIM_PAK_TRUNCATED = -2, // the file ends before MCT_END
    ANIM_PAK_DAMAGED = -1,   // a chunk or record is broken
    ANIM_PAK_BAD_HEADER = 0, // wrong signature, version or type
    ANIM_PAK_OK = 1,
};

class cModelAnimPak
{
    QB_MODEL_ROOT_CLASS(cModelAnimPak)

public:
    static constexpr int MAX_PARTS = 4;
    static constexpr uint16_t NO_ANIM = 0xFFFF;

    cModelAnimPak() = default;
    // Destroys every clip, the last of each part first.
    virtual ~cModelAnimPak();
    cModelAnimPak(const cModelAnimPak&) = delete;
    cModelAnimPak& operator=(const cModelAnimPak&) = delete;

    virtual void SetName(const char* name);
    virtual void Set1stPersonFile(const char* name);
    // Appends the clip to the part's list, making the lists up to the part; the pack owns it from
    // then on. 0 (the clip not taken) for a part of 4 or more.
    virtual int AddAnim(uint16_t part, cModelAnim* clip);
    // NO_ANIM when the clip is not in the part.
    virtual uint16_t GetAnimIndex(uint16_t part, const cModelAnim* clip) const;
    // The first clip whose name equals name ignoring letter case; NO_ANIM when none.
    virtual uint16_t GetAnimIndexByName(uint16_t part, const char* name) const;
    // An eAnimPakLoad; the pack is left without clips unless it is ANIM_PAK_OK.
    virtual int Load(cModelFileLoad* file);
    virtual void SetScale(const tVect3& scale);
    // Writes the pack file; 0 (logged) when it cannot be written. With big-endian writing on, the
    // keys are written big-endian and are in the machine's order again afterwards.
    virtual int Save(const char* path, const char* name, unsigned crc) const;

    int GetPartCount() const { return m_nParts; }
    int GetAnimCount(int part) const
    {
        return part >= 0 && part < m_nParts ? m_pParts[part]->GetLast() + 1 : 0;
    }
    // Part and index must be in range.
    cModelAnim* GetAnim(int part, int index) const { return (*m_pParts[part])[index]; }
    uint32_t GetCRC() const { return m_nCRC; }
    const char* GetName() const { return m_szName; }
    const char* Get1stPersonFile() const { return m_sz1stPersonFile; }
    cByteBlock& GetBlock() { return m_block; }
    const cByteBlock& GetBlock() const { return m_block; }

private:
    using tClipList = cList<cModelAnim*>;

    const char* PakName() const { return m_szName ? m_szName : ""; }

    // The MCT_CLIPS body; 0 when a record is broken.
    int LoadClips(cModelFileLoad* file);
    int LoadClip(cModelFileLoad* file, uint16_t part);
    void ConvertClips() const;
    void DestroyClips();

    cByteBlock m_block;
    char* m_szName = nullptr;
    char* m_sz1stPersonFile = nullptr;
    tClipList* m_pParts[MAX_PARTS] = {};
    int m_nParts = 0;
    uint32_t m_nCRC = 0;
};
