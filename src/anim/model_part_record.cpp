// cModelPart: the part record of definition files.
#include "quorblet/model_part.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model_file.h"

#include "anim_record.h"

namespace
{
// A clip's base index, its class name and the smallest clip record.
constexpr unsigned MIN_CLIP_RECORD_BYTES = 4;

const char* PartNameOf(const char* name)
{
    return name ? name : "";
}
} // namespace

int cModelPart::Load(cModelFileLoad* file)
{
    const bool read = file->ReadString(m_szName) && file->ReadString(m_szBaseName) &&
                      file->ReadString(m_szMachineClass) && ReadClipList(file);
    if (read) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged record of part '%s'\n", PartNameOf(m_szName));
    ReleaseAnims();
    return 0;
}

int cModelPart::ReadClipList(cModelFileLoad* file)
{
    uint16_t count = 0;
    if (file->Read(&count, 1) != 1 || count * MIN_CLIP_RECORD_BYTES > file->GetRemaining()) return 0;
    for (int i = 0; i < count; ++i)
    {
        uint16_t base = NO_BASE_ANIM;
        if (file->Read(&base, 1) != 1) return 0;
        // The base clip must be one read before this one.
        if (base != NO_BASE_ANIM && base >= m_nAnims)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Part '%s': clip %d names base clip %d not read yet\n",
                                    PartNameOf(m_szName), i, base);
            return 0;
        }
        cModelAnim* clip = ReadAnimObject<cModelAnim>(file);
        if (!clip) return 0;
        if (base != NO_BASE_ANIM) clip->SetBaseAnim(m_pAnims[base]);
        if (!clip->Load(file))
        {
            clip->Destroy();
            return 0;
        }
        AddAnim(clip);
    }
    return 1;
}

void cModelPart::Save(cModelFileSave* file) const
{
    GetReplicator()->WriteType(file);
    file->WriteString(m_szName);
    file->WriteString(m_szBaseName);
    file->WriteString(m_szMachineClass);
    file->Write(m_nAnims);
    for (int i = 0; i < m_nAnims; ++i)
    {
        // A base clip later in the list could not be linked on reading.
        const int base = GetAnimIndex(m_pAnims[i]->GetBaseAnim());
        file->Write(static_cast<uint16_t>(base < 0 || base >= i ? NO_BASE_ANIM : base));
        m_pAnims[i]->Save(file);
    }
}
