// cBoneRefTarget: a bone that brings its reference makers up to date after its own transform.
#include "quorblet/bone_kinds.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cstring>

// Keeps a list of other bones, the reference makers, by name and by index, and asks for their
// matrices once this bone's own is done. Names come in through Load or Create, PostLoad turns them
// into skeleton indices, and UpdateTM works from the indices. It raises a counter in the skeleton
// for each maker before the bone's own update and lowers it afterwards; a maker whose counter
// falls back to zero then gets its GetTM call. Clones either borrow both arrays or own copies, and
// the shared flag records which.
QB_REGISTER_MODEL_CLASS(cBoneRefTarget, "BoneRefTarget", &MODEL_REPLICATOR(cBone), 32, 8);

cBoneRefTarget::~cBoneRefTarget()
{
    ReleaseRefMakers();
}

void cBoneRefTarget::ReleaseRefMakers()
{
    // Borrowed arrays belong to the bone this one was cloned from, so a sharing clone just drops
    // its pointers; freeing them here would leave the source with dangling ones.
    if (!m_bSharedRefMakers)
    {
        for (int i = 0; i < m_nRefMakers; ++i)
            if (m_pRefMakerNames[i]) cDebugSystem::SafeFree(m_pRefMakerNames[i]);
        if (m_pRefMakerNames) cDebugSystem::SafeFree(m_pRefMakerNames);
        if (m_pRefMakerIndices) cDebugSystem::SafeFree(m_pRefMakerIndices);
    }
    m_pRefMakerNames = nullptr;
    m_pRefMakerIndices = nullptr;
    m_nRefMakers = 0;
    m_bSharedRefMakers = false;
}

void cBoneRefTarget::SetRefMakerCount(int count)
{
    ReleaseRefMakers();
    m_nRefMakers = static_cast<uint16_t>(count);
    if (!count) return;
    m_pRefMakerNames = static_cast<char**>(cDebugSystem::SafeMalloc(count * static_cast<int>(sizeof(char*))));
    // Null entries let ReleaseRefMakers run while the list is still being filled, as Load does
    // when a name is cut short.
    for (int i = 0; i < count; ++i)
        m_pRefMakerNames[i] = nullptr;
}

int cBoneRefTarget::Load(cModelFileLoad* file)
{
    ReleaseRefMakers();
    if (!cBone::Load(file)) return 0;
    uint16_t count = 0;
    // Every name takes at least its length byte.
    if (file->Read(&count, 1) != 1 || count > file->GetRemaining())
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Bone record of '%s': bad reference-maker count\n",
                                GetName() ? GetName() : "");
        return 0;
    }
    SetRefMakerCount(count);
    for (int i = 0; i < count; ++i)
        if (!file->ReadString(m_pRefMakerNames[i]))
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Bone record of '%s': reference maker %d cut short\n",
                                    GetName() ? GetName() : "", i);
            ReleaseRefMakers();
            return 0;
        }
    return 1;
}

void cBoneRefTarget::Save(cModelFileSave* file) const
{
    cBone::Save(file);
    file->Write(m_nRefMakers);
    for (int i = 0; i < m_nRefMakers; ++i)
        file->WriteString(m_pRefMakerNames[i]);
}

int cBoneRefTarget::Create(cDataItemNode* node)
{
    if (!cBone::Create(node)) return 0;
    const cDataItem* makers = node->Get("ref_makers");
    if (!makers) return 1;
    SetRefMakerCount(makers->GetItemCount());
    for (int i = 0; i < m_nRefMakers; ++i)
    {
        const char* name = DataItemText(makers, 0, i);
        // An empty name leaves its entry null, and PostLoad then fails for the bone, because
        // GetBoneIndex answers -1 for null.
        if (name && *name) m_pRefMakerNames[i] = cDebugSystem::sstrdup_dbg(name);
    }
    return 1;
}

int cBoneRefTarget::PostLoad()
{
    if (!cBone::PostLoad()) return 0;
    if (!m_nRefMakers || !m_pRefMakerNames || m_pRefMakerIndices) return 1;
    // The indices stay in a local until every name has resolved, so a failed lookup leaves
    // m_pRefMakerIndices null and UpdateTM does no counting.
    auto* indices =
        static_cast<uint16_t*>(cDebugSystem::SafeMalloc(m_nRefMakers * static_cast<int>(sizeof(uint16_t))));
    for (int i = 0; i < m_nRefMakers; ++i)
    {
        const int index = m_pSkeleton ? m_pSkeleton->GetBoneIndex(m_pRefMakerNames[i]) : -1;
        if (index < 0)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid reference maker(%s) for bone(%s)\n",
                                    m_pRefMakerNames[i] ? m_pRefMakerNames[i] : "",
                                    GetName() ? GetName() : "");
            cDebugSystem::SafeFree(indices);
            return 0;
        }
        indices[i] = static_cast<uint16_t>(index);
    }
    m_pRefMakerIndices = indices;
    return 1;
}

void cBoneRefTarget::CountRefMakers(int delta)
{
    for (int i = 0; i < m_nRefMakers; ++i)
    {
        const int index = m_pRefMakerIndices[i];
        uint8_t& counter = m_pSkeleton->RefCounter(index);
        counter = static_cast<uint8_t>(counter + delta);
        // A maker listed twice goes from 0 to 2 on the way up and through 1 to 0 on the way down,
        // so if nothing else counts it, GetTM is called once, at the last step.
        if (delta < 0 && counter == 0 && index < static_cast<int>(m_pSkeleton->GetBoneCount()))
            m_pSkeleton->GetBone(index)->GetTM();
    }
}

void cBoneRefTarget::UpdateTM(int world)
{
    // The condition is stored so that both calls below act on the same answer and each raise is
    // matched by a lowering.
    const bool counting = !m_pDynaControl && m_pRefMakerIndices && m_pSkeleton;
    if (counting) CountRefMakers(1);
    UpdateAnimation();
    cBoneStatic::UpdateTM(world || m_pDynaControl);
    if (counting) CountRefMakers(-1);
}

cBoneStatic* cBoneRefTarget::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneRefTarget*>(cBone::Clone(skeleton, copyName));
    if (!copy) return nullptr;
    // Without a name copy the arrays are shared, so the source bone has to outlive the clone's use
    // of them.
    if (!copyName)
    {
        copy->m_pRefMakerNames = m_pRefMakerNames;
        copy->m_pRefMakerIndices = m_pRefMakerIndices;
        copy->m_nRefMakers = m_nRefMakers;
        copy->m_bSharedRefMakers = true;
        return copy;
    }
    copy->SetRefMakerCount(m_nRefMakers);
    for (int i = 0; i < m_nRefMakers; ++i)
        copy->m_pRefMakerNames[i] = cDebugSystem::sstrdup_dbg(m_pRefMakerNames[i]);
    if (m_pRefMakerIndices)
    {
        const int bytes = m_nRefMakers * static_cast<int>(sizeof(uint16_t));
        copy->m_pRefMakerIndices = static_cast<uint16_t*>(cDebugSystem::SafeMalloc(bytes));
        std::memcpy(copy->m_pRefMakerIndices, m_pRefMakerIndices, static_cast<size_t>(bytes));
    }
    return copy;
}
